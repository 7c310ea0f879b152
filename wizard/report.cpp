/*
 * Builds the JSON report of a run from a snapshot of its state and writes it to a file named after
 * the local time. BuildUpdateReport maps the snapshot to keys, with StageOfPage, FailReason and
 * CloseReason turning codes into texts. WriteUpdateReport picks the candidate names and leaves the
 * writing to PlaceNewFile. The building functions work on the snapshot alone, so it must be filled
 * in full beforehand.
 */
#include "wizard/report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "wizard/alerts.h"
#include "wizard/report_file.h"
#include "wizard/report_json.h"

namespace tarn {
namespace {

constexpr std::string_view kReportExtension = ".json";
// Reports of one minute beyond this many are not written: far more than runs can close in it.
constexpr int kMaxReportsPerName = 1000;

// The text for a lost link depends on the page: this one serves Guide6 and ReadJson, kUsbDown
// serves Download, MasterUpgrade and LeftUpgrade.
constexpr char kUsbDownOnSearch[] = "USB is disconnected";
constexpr char kUsbDown[] = "USBis disconnected";
constexpr char kSlaveDown[] = "slave speak is disconnect";
constexpr char kUnstable[] = "USB Communication instability";
constexpr char kMcuChecksum[] = "MCU checksum fail num >3";
constexpr char kDspChecksum[] = "DSP checksum fail num >3";

std::string Format(const char* format, auto... values) {
    char buffer[64];
    // Returns the length the whole text would need, not what fitted, hence the cap below: a text
    // of 70 characters yields the 63 that are in the buffer. A negative result, an encoding error,
    // yields an empty string.
    int length = std::snprintf(buffer, sizeof buffer, format, values...);
    return std::string(buffer, length < 0 ? 0 : std::min<std::size_t>(length, sizeof buffer - 1));
}

}  // namespace

std::string StageOfPage(WizardPage page) {
    using P = WizardPage;
    switch (page) {
        case P::Guide6:
        case P::ReadJson:
            return "Search";
        case P::Download:
            return "Downloader";
        case P::WifiUpgrade:
            return "WiFiUpgrade";
        case P::WifiReboot:
            return "WiFiReboot";
        case P::MasterUpgrade:
            return "MasterUpgrade";
        case P::LeftUpgrade:
            return "SlaveUpgrade";
        default:
            return " Normal   status  ";
    }
}

// The first condition that holds wins, so the order of the tests is a ranking: with connected 0
// and slaveState 1 the report names the USB link, not the slave. Which conditions count depends on
// the page.
std::string FailReason(const ReportSnapshot& s) {
    const bool linkDown = s.connected == 0;
    const bool slaveDown = s.slaveState == 1;
    // Five resends still pass; the sixth makes the link count as unstable.
    const bool unstable = s.retries > 5;
    using P = WizardPage;
    switch (s.currentPage) {
        case P::Guide6:
        case P::ReadJson:
            if (linkDown) return kUsbDownOnSearch;
            if (slaveDown) return kSlaveDown;
            if (unstable) return kUnstable;
            if (s.valid == 0) return "JSON Document abnormal";
            return "";
        case P::Download:
            if (s.failed != 0) return "Download  document failure ";
            if (linkDown) return kUsbDown;
            if (slaveDown) return kSlaveDown;
            if (unstable) return kUnstable;
            return "";
        case P::WifiUpgrade:
            // Returned without any test, so a report closed on this page always carries a
            // "FailReason".
            return "Need to analy ";
        case P::WifiReboot:
            return s.speakerSearched != 0 ? "WiFiReboot" : "";
        case P::MasterUpgrade:
            if (linkDown) return kUsbDown;
            if (slaveDown) return kSlaveDown;
            if (unstable) return kUnstable;
            if (s.mcuVerifyFailures > 3) return kMcuChecksum;
            if (s.dspVerifyFailures > 3) return kDspChecksum;
            return "";
        // Reads the slave's own failure counters instead of the master's, and does not look at the
        // resends.
        case P::LeftUpgrade:
            if (linkDown) return kUsbDown;
            if (slaveDown) return kSlaveDown;
            if (s.slaveMcuFailures > 3) return kMcuChecksum;
            if (s.slaveDspFailures > 3) return kDspChecksum;
            return "";
        default:
            return "";
    }
}

std::string CloseReason(int alertKind) {
    using K = AlertKind;
    switch (static_cast<AlertKind>(alertKind)) {
        case K::UnFindSpeaker:
            return "UnFindSpeaker";
        case K::LeftSpeakerDisconnected:
            return "LeftSpeakerDisconnected";
        case K::UnFindSpeakerInNetwork:
            return "UnFindSpeakerInNetwork";
        case K::WiFiConnectionLost:
            return "WiFiConnectionLost";
        case K::UpdateUnsuccessful:
            return "UpdateUnsuccessful";
        case K::UnableToReachServer:
            return "UnableToReachServer";
        case K::DataTransmissionFail:
            return "DataTransmissionFail";
        case K::SpeakerConnectionLost:
            return "SpeakerConnectionLost";
        case K::UpdateToolAvailable:
            return "UpdateToolAvailable";
        // Takes every value without a case above, so a kind added to AlertKind reads as a normal
        // close until it gets a case here.
        default:
            return "Normal Close";
    }
}

std::string ReportTimeStamp(const std::tm& t) {
    // tm_mon counts from 0, hence the 1 added. March 5 at 09:07 gives " 3- 5- 9- 7", blanks
    // included. Neither year nor seconds are in it, so two runs can get the same stamp.
    return Format("%2d-%2d-%2d-%2d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

std::string ReportPath(const std::string& settingsPath, const std::tm& localTime) {
    // The path is a plain prefix and no separator is added: "conf/" puts the file inside conf,
    // while "conf" makes the word part of the file's name.
    return settingsPath + ReportTimeStamp(localTime) + std::string(kReportExtension);
}

Json::Value BuildUpdateReport(const ReportSnapshot& s) {
    // A selection outside the table reads as an empty entry rather than past its end.
    const bool inTable = s.selectedSpeaker >= 0 && s.selectedSpeaker < kSpeakerSlots;
    // Slot 0 only gives the index a valid value here; the entries below test inTable again and
    // stay empty for a selection outside the table.
    const std::size_t selected = inTable ? static_cast<std::size_t>(s.selectedSpeaker) : 0;

    Json::Value root(Json::objectValue);
    root["lgIndex"] = s.saveAsDefault ? s.lgIndex : 0;
    // Written as it is, even when outside the table, so the report shows the odd value behind the
    // empty entries.
    root["WiFiNumIndex"] = s.selectedSpeaker;
    root["ip"] = inTable ? s.speakerIp[selected] : "";
    root["mac"] = inTable ? s.speakerMac[selected] : "";
    root["name"] = inTable ? s.speakerName[selected] : "";
    root["RrepeatUpWiFi"] = s.uploadDone;
    root["GetWiFiVersionProgress"] = s.wifiLog;
    root["PageProgress"] = s.pageTrail;
    for (int i = 0; i < kSpeakerSlots; ++i) {
        const auto& ip = s.speakerIp[static_cast<std::size_t>(i)];
        const auto& v = s.speakerWifiVersion[static_cast<std::size_t>(i)];
        root[Format("IPNAME%d", i)] = ip;
        // Version bytes 1, 2, 3, 4 give "  p6.1234". Unused slots get their two keys as well, and
        // this key has a blank before the number while "IPNAME0" has none.
        root[Format("IPVERSION %d", i)] =
            "ip:" + ip + Format("  p6.%d%d%d%d", v[0], v[1], v[2], v[3]);
    }
    root["RateOfProgress"] = StageOfPage(s.currentPage);
    // "Progress", "WiFiMonitor" and "FailReason" are left out when they do not apply, so a reader
    // of the report must cope with their absence.
    if (s.currentPage == WizardPage::Download || s.currentPage == WizardPage::WifiUpgrade)
        root["Progress"] = s.shownProgress;
    if (s.currentPage == WizardPage::WifiUpgrade) root["WiFiMonitor"] = s.updateCountdown;
    if (std::string reason = FailReason(s); !reason.empty()) root["FailReason"] = reason;
    root["CloseReason"] = CloseReason(s.currentAlertKind);
    root["AlertData"] = s.alertTrail;
    return root;
}

ReportOutcome WriteUpdateReport(const std::string& settingsPath, const ReportSnapshot& snapshot,
                                const std::tm& localTime) {
    const std::string first = ReportPath(settingsPath, localTime);
    // Without the extension, so that a number can go before it: "<stamp>-2.json".
    const std::string stem = first.substr(0, first.size() - kReportExtension.size());
    std::error_code ignored;
    std::filesystem::path parent = std::filesystem::path(first).parent_path();
    // A prefix without a folder has an empty parent. PlaceNewFile puts a slash after the folder,
    // so an empty one would lead to the root directory.
    if (parent.empty()) parent = ".";
    // The error is dropped because a folder that is still missing makes PlaceNewFile fail, and its
    // reason ends up in the outcome.
    std::filesystem::create_directories(parent, ignored);
    const PlacedFile placed = PlaceNewFile(
        parent.string(), StyledReportText(BuildUpdateReport(snapshot)),
        [&](int attempt) {
            // Full paths, not bare file names; they lie in the same folder as the temporary file,
            // as a hard link or a rename needs.
            return attempt == 1
                       ? first
                       : stem + "-" + std::to_string(attempt) + std::string(kReportExtension);
        },
        kMaxReportsPerName);
    return {placed.placed, placed.path, placed.error};
}

ReportOutcome WriteUpdateReport(const std::string& settingsPath, const ReportSnapshot& snapshot) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own struct, where localtime would hand out one shared between threads.
    localtime_r(&now, &local);
    return WriteUpdateReport(settingsPath, snapshot, local);
}

}  // namespace tarn
