/*
 * Checks the update report at three levels: the file WriteUpdateReport leaves on disk, the keys
 * BuildUpdateReport derives from a ReportSnapshot, and the final text from StyledReportText. Each
 * test fills its own snapshot, so none depends on another's state or order. The stage and
 * failure-reason tables start from a connected, valid snapshot, so a differing key can be traced
 * to the fields a case changes. Strings are compared exactly, odd spacing and spelling included.
 */
#include "wizard/report.h"

#include <gtest/gtest.h>

#include <json/reader.h>
#include <unistd.h>
#include <filesystem>

#include "tests/support/temp_folder.h"
#include "tests/support/wizard_page_print.h"
#include "wizard/report_json.h"

namespace tarn {
namespace {

using tarn::testing::ReadFile;
using tarn::testing::TempFolder;

// tm_mon counts from 0, so March (3) is stored as 2. The fields not set here, the year among them,
// stay zero.
std::tm LocalTime(int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

// A close on the Wi-Fi update page with one speaker found and alert 202 raised.
ReportSnapshot WifiPageFixture() {
    // The expected text also relies on defaults: lgIndex is reported as 3 only because
    // saveAsDefault starts out true, and the top-level ip, mac and name come from entry 0 because
    // selectedSpeaker starts at 0.
    ReportSnapshot s;
    s.lgIndex = 3;
    s.currentPage = WizardPage::WifiUpgrade;
    s.shownProgress = 455;
    s.pageTrail = "  ->Page_guide_0 ->Page_guide_1";
    s.alertTrail = "->DataTransmissionFail";
    s.currentAlertKind = 10;
    s.speakerIp[0] = "192.168.1.23";
    s.speakerMac[0] = "84-17-15-00-2a-6b";
    s.speakerName[0] = "Living room";
    // The four numbers are joined without separators: {1, 2, 3, 1} is reported as "p6.1231", an
    // entry left at its default as "p6.0000".
    s.speakerWifiVersion[0] = {1, 2, 3, 1};
    s.uploadDone = 1;
    s.wifiLog = "log";
    s.updateCountdown = 3;
    s.connected = 1;
    return s;
}

// Keys are sorted by character code, so capitals come first and "WiFiNumIndex" stands before "ip";
// each line, the last included, ends in CRLF. Empty speaker entries keep their IPNAME and
// IPVERSION keys.
const char kWifiPageReport[] =
    "{\r\n"
    "   \"AlertData\" : \"->DataTransmissionFail\",\r\n"
    "   \"CloseReason\" : \"DataTransmissionFail\",\r\n"
    "   \"FailReason\" : \"Need to analy \",\r\n"
    "   \"GetWiFiVersionProgress\" : \"log\",\r\n"
    "   \"IPNAME0\" : \"192.168.1.23\",\r\n"
    "   \"IPNAME1\" : \"\",\r\n"
    "   \"IPNAME2\" : \"\",\r\n"
    "   \"IPNAME3\" : \"\",\r\n"
    "   \"IPNAME4\" : \"\",\r\n"
    "   \"IPNAME5\" : \"\",\r\n"
    "   \"IPVERSION 0\" : \"ip:192.168.1.23  p6.1231\",\r\n"
    "   \"IPVERSION 1\" : \"ip:  p6.0000\",\r\n"
    "   \"IPVERSION 2\" : \"ip:  p6.0000\",\r\n"
    "   \"IPVERSION 3\" : \"ip:  p6.0000\",\r\n"
    "   \"IPVERSION 4\" : \"ip:  p6.0000\",\r\n"
    "   \"IPVERSION 5\" : \"ip:  p6.0000\",\r\n"
    "   \"PageProgress\" : \"  ->Page_guide_0 ->Page_guide_1\",\r\n"
    "   \"Progress\" : 455,\r\n"
    "   \"RateOfProgress\" : \"WiFiUpgrade\",\r\n"
    "   \"RrepeatUpWiFi\" : 1,\r\n"
    "   \"WiFiMonitor\" : 3,\r\n"
    "   \"WiFiNumIndex\" : 0,\r\n"
    "   \"ip\" : \"192.168.1.23\",\r\n"
    "   \"lgIndex\" : 3,\r\n"
    "   \"mac\" : \"84-17-15-00-2a-6b\",\r\n"
    "   \"name\" : \"Living room\"\r\n"
    "}\r\n";

TEST(UpdateReport, FileIsStyledSortedWithCrLfAndNamedByTheTimeStamp) {
    TempFolder folder;
    const std::string settings = folder.File("TarnWirelessTemp");
    // Numbers below 10 are padded with a space to two characters, so 5 March 04:09 reads " 3- 5-
    // 4- 9".
    const std::string path = settings + " 3- 5- 4- 9.json";
    const ReportOutcome outcome =
        WriteUpdateReport(settings, WifiPageFixture(), LocalTime(3, 5, 4, 9));
    ASSERT_TRUE(outcome.written) << outcome.error;
    EXPECT_EQ(outcome.path, path);
    EXPECT_EQ(ReadFile(path), kWifiPageReport);
    EXPECT_EQ(ReportTimeStamp(LocalTime(12, 31, 23, 59)), "12-31-23-59");
}

// Nothing can be created below /proc, even by root, so the failure doesn't depend on the account
// running the test. The outcome still carries the path that was tried.
TEST(UpdateReport, UnwritableFolderIsReportedNotThrown) {
    ReportSnapshot s;
    const ReportOutcome outcome =
        WriteUpdateReport("/proc/no-such-folder/TarnWirelessTemp", s, LocalTime(1, 1, 1, 1));
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.path, "/proc/no-such-folder/TarnWirelessTemp 1- 1- 1- 1.json");
    EXPECT_NE(outcome.error.find("No such file or directory"), std::string::npos) << outcome.error;
}

TEST(UpdateReport, StageKeysByPage) {
    struct Case {
        int page;
        const char* stage;
        bool progress, monitor;
    };
    const Case cases[] = {
        {0, " Normal   status  ", false, false},
        {6, "Search", false, false},
        {7, "Search", false, false},
        {8, " Normal   status  ", false, false},
        {9, "Downloader", true, false},
        {10, "WiFiUpgrade", true, true},
        {11, "WiFiReboot", false, false},
        {12, "MasterUpgrade", false, false},
        {13, "SlaveUpgrade", false, false},
        {14, " Normal   status  ", false, false},
        {15, " Normal   status  ", false, false},
        {20, " Normal   status  ", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ReportSnapshot s;
        s.currentPage = PageNumbered(c.page);
        // With these two set, none of the tested failure conditions holds, which leaves page 10 as
        // the only one here with a FailReason.
        s.connected = 1;
        s.valid = 1;
        Json::Value root = BuildUpdateReport(s);
        EXPECT_EQ(root["RateOfProgress"].asString(), c.stage);
        // isMember only looks; operator[] on a non-const Json::Value would insert a missing key as
        // null and raise the size checked below.
        EXPECT_EQ(root.isMember("Progress"), c.progress);
        EXPECT_EQ(root.isMember("WiFiMonitor"), c.monitor);
        EXPECT_EQ(root.isMember("FailReason"), c.page == 10);
        // The bools count as 0 or 1: page 9 has 23 + 1 = 24 keys, page 10 has 23 + 3 = 26, the
        // rest 23. An extra key fails here even though no check names it.
        EXPECT_EQ(root.size(), 23u + c.progress + c.monitor + (c.page == 10));
    }
}

TEST(UpdateReport, FailReasonIsTheFirstConditionThatHolds) {
    struct Case {
        const char* name;
        int page;
        // Runs after the healthy values are set, so a case changes only what it is about.
        void (*set)(ReportSnapshot&);
        const char* reason;  // nullptr: no "FailReason"
    };
    // The order of the conditions differs by page: on page 6 a lost link wins over the slave and
    // the invalid manifest, while on page 9 a failed download wins over the lost link. Limits are
    // tried from both sides: on page 6, 6 retries give a reason and 5 don't.
    const Case cases[] = {
        {"search, link down first", 6,
         [](ReportSnapshot& s) { s.connected = 0, s.slaveState = 1, s.valid = 0; },
         "USB is disconnected"},
        {"search, slave", 7, [](ReportSnapshot& s) { s.slaveState = 1; },
         "slave speak is disconnect"},
        {"search, repetitions", 6, [](ReportSnapshot& s) { s.retries = 6; },
         "USB Communication instability"},
        {"search, repetitions at the limit", 6, [](ReportSnapshot& s) { s.retries = 5; }, nullptr},
        {"search, manifest", 7, [](ReportSnapshot& s) { s.valid = 0; }, "JSON Document abnormal"},
        {"download failed beats link down", 9,
         [](ReportSnapshot& s) { s.failed = 1, s.connected = 0; }, "Download  document failure "},
        {"download, link down", 9, [](ReportSnapshot& s) { s.connected = 0; },
         "USBis disconnected"},
        {"download, repetitions", 9, [](ReportSnapshot& s) { s.retries = 9; },
         "USB Communication instability"},
        {"reboot after a sweep", 11, [](ReportSnapshot& s) { s.speakerSearched = 1; },
         "WiFiReboot"},
        {"reboot", 11, [](ReportSnapshot&) {}, nullptr},
        {"master, MCU 4", 12, [](ReportSnapshot& s) { s.mcuVerifyFailures = 4; },
         "MCU checksum fail num >3"},
        {"master, MCU 3", 12, [](ReportSnapshot& s) { s.mcuVerifyFailures = 3; }, nullptr},
        {"master, DSP", 12, [](ReportSnapshot& s) { s.dspVerifyFailures = 4; },
         "DSP checksum fail num >3"},
        {"master, link down", 12, [](ReportSnapshot& s) { s.connected = 0; }, "USBis disconnected"},
        {"slave, repetitions not tested", 13, [](ReportSnapshot& s) { s.retries = 9; }, nullptr},
        {"slave, MCU", 13, [](ReportSnapshot& s) { s.slaveMcuFailures = 4; },
         "MCU checksum fail num >3"},
        {"slave, DSP", 13, [](ReportSnapshot& s) { s.slaveDspFailures = 4; },
         "DSP checksum fail num >3"},
        {"slave, slave down", 13, [](ReportSnapshot& s) { s.slaveState = 1; },
         "slave speak is disconnect"},
        {"first page", 0, [](ReportSnapshot& s) { s.connected = 0, s.valid = 0; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportSnapshot s;
        s.currentPage = PageNumbered(c.page);
        s.connected = 1;
        s.valid = 1;
        c.set(s);
        Json::Value root = BuildUpdateReport(s);
        if (c.reason)
            EXPECT_EQ(root["FailReason"].asString(), c.reason);
        else
            EXPECT_FALSE(root.isMember("FailReason"));
    }
}

TEST(UpdateReport, CloseReasonByLastAlertKind) {
    // Kinds 2, 5 and 6 read like 0, and so does 13, one past the last kind with a reason of its
    // own.
    const std::pair<int, const char*> cases[] = {
        {0, "Normal Close"},           {1, "UnFindSpeaker"},
        {2, "Normal Close"},           {3, "LeftSpeakerDisconnected"},
        {4, "UnFindSpeakerInNetwork"}, {5, "Normal Close"},
        {6, "Normal Close"},           {7, "WiFiConnectionLost"},
        {8, "UpdateUnsuccessful"},     {9, "UnableToReachServer"},
        {10, "DataTransmissionFail"},  {11, "SpeakerConnectionLost"},
        {12, "UpdateToolAvailable"},   {13, "Normal Close"},
    };
    for (const auto& [kind, reason] : cases) EXPECT_EQ(CloseReason(kind), reason) << kind;
}

TEST(UpdateReport, LanguageOnlyWhileSaveAsDefaultAndSelectionOutsideTheTable) {
    ReportSnapshot s;
    s.lgIndex = 4;
    s.saveAsDefault = false;
    // Seven is outside the six speaker entries: the index is reported as it stands, but ip comes
    // out empty instead of falling back to entry 0.
    s.selectedSpeaker = 7;
    s.speakerIp[0] = "10.0.0.2";
    Json::Value root = BuildUpdateReport(s);
    EXPECT_EQ(root["lgIndex"].asInt(), 0);
    EXPECT_EQ(root["WiFiNumIndex"].asInt(), 7);
    EXPECT_EQ(root["ip"].asString(), "");

    s.saveAsDefault = true;
    s.selectedSpeaker = 0;
    root = BuildUpdateReport(s);
    EXPECT_EQ(root["lgIndex"].asInt(), 4);
    EXPECT_EQ(root["ip"].asString(), "10.0.0.2");
}

TEST(ReportText, EscapesQuotesAndLineBreaksAndKeepsUtf8) {
    Json::Value root(Json::objectValue);
    // The line break inside the value becomes a backslash and n, not a CRLF. "b" is added before
    // "a" to show that keys are sorted, not kept in insertion order.
    root["b"] = "caf\u00e9 \"x\"\nline";
    root["a"] = 1;
    EXPECT_EQ(StyledReportText(root),
              "{\r\n   \"a\" : 1,\r\n   \"b\" : \"caf\u00e9 \\\"x\\\"\\nline\"\r\n}\r\n");
}

}  // namespace
}  // namespace tarn
