// The terminal front end as its user meets it: on a pseudo-terminal with keys and Ctrl-C, and with
// its output in a file; every failure shows its reason under the alert and in the log.
#include <json/json.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>

#include "gtest/gtest.h"
#include "tests/support/pty_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/terminal_scrollback.h"

namespace tarn::testing {
namespace {

// The tool's folders inside `home`; nothing of the machine's user is read or written.
std::vector<std::string> ToolEnvironment(const TempFolder& home) {
    return {"HOME=" + home.Path(),
            "XDG_DATA_HOME=" + home.File("data"),
            "XDG_CACHE_HOME=" + home.File("cache"),
            "XDG_CONFIG_HOME=" + home.File("config"),
            "XDG_RUNTIME_DIR=" + home.File("run"),
            "XDG_STATE_HOME=" + home.File("state"),
            "PATH=/usr/bin:/bin",
            "TERM=dumb"};
}

std::string StateFolder(const TempFolder& home) {
    return home.File("state") + "/tarn-update";
}

std::string LogText(const TempFolder& home) {
    return ReadFile(StateFolder(home) + "/tarn-update.log");
}

// The one report of the run, parsed.
Json::Value ReadReport(const TempFolder& home) {
    std::vector<std::string> reports;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(StateFolder(home), ignored))
        if (entry.path().filename().string().rfind("TarnWirelessTemp", 0) == 0)
            reports.push_back(entry.path().string());
    Json::Value report;
    if (reports.size() != 1) return report;
    std::istringstream in(ReadFile(reports[0]));
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, in, &report, &errors);
    return report;
}

std::vector<std::string> Args(const std::string& words) {
    std::vector<std::string> args = {TARN_UPDATE_BINARY};
    std::istringstream in(words);
    for (std::string word; in >> word;) args.push_back(word);
    return args;
}

std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Types "n" on the guide pages 0 to 5 as each appears; returns where the output stood.
std::size_t WalkTheGuide(PtyProcess& tool) {
    std::size_t from = 0;
    for (int page = 0; page <= 5; ++page) {
        const std::string heading = "- page " + std::to_string(page);
        if (!tool.WaitFor(heading, from)) {
            // A slow walk (a loaded machine, a sanitizer) can meet the speaker found before
            // the guide's end: the wizard then goes on to page 7 by itself.
            if (tool.Output().find("- page 7", from) == std::string::npos)
                ADD_FAILURE() << tool.Output();
            return from;
        }
        from = tool.Output().find(heading, from);
        EXPECT_TRUE(tool.WaitFor("Keys:", from)) << tool.Output();
        tool.Type("n\n");
    }
    return from;
}

// The whole update as its user reads it back in the terminal's scrollback.
TEST(TerminalOnPty, ProgressRedrawsInPlaceAndNoPageComesTwice) {
    TempFolder home;
    PtyProcess tool(Args("--cli --demo --yes --time-scale 40 --demo-outdated mcu,dsp"),
                    ToolEnvironment(home));
    ASSERT_TRUE(tool.Started());
    EXPECT_EQ(tool.Finish(), 0) << tool.Output();
    const std::string& out = tool.Output();
    // Redrawn with a carriage return; at most one bar line kept per page, and none empty.
    EXPECT_GE(Count(out, "\r  ["), 3u) << out;
    std::size_t barLines = 0;
    for (const std::string& line : Scrollback(out)) {
        if (!IsBarLine(line)) continue;
        ++barLines;
        const bool empty =
            line.ends_with("] 0%") || line.ends_with("[" + std::string(30, '-') + "]");
        EXPECT_FALSE(empty) << line << "\n" << out;
    }
    EXPECT_LE(barLines, Count(out, "== Firmware Update Tool - page")) << out;
    // The note of the update pages is read once; page 8 says which speaker its table is for.
    EXPECT_EQ(Count(out, "Pop noises may occur during update"), 1u) << out;
    const std::string page8 = out.substr(out.find("- page 8"));
    EXPECT_NE(page8.find("\n  Tarn Living Room "), std::string::npos) << out;
    EXPECT_LT(page8.find("\n  Tarn Living Room "), page8.find("MASTER")) << out;
    // Page 0 first, and the last page once even though Finish shows it again.
    EXPECT_LT(out.find("- page 0"), out.find("- page 1")) << out;
    EXPECT_EQ(Count(out, "- page 15"), 1u) << out;
    // Up-to-date Wi-Fi is not starred; the note reads as a sentence.
    EXPECT_EQ(out.find("* Wi-Fi"), std::string::npos) << out;
    EXPECT_NE(out.find("between the input button and the minus button."), std::string::npos);
    EXPECT_NE(out.find("Region: EU, UK and Japan"), std::string::npos) << out;
    // The speaker's name comes with the update pages, not before Update.
    EXPECT_GT(out.find("Updating \""), out.find("- page 9")) << out;
}

TEST(TerminalOnPty, KeyLinesTogetherAndCtrlCAsksOnceThenCloses) {
    TempFolder home;
    PtyProcess tool(Args("--cli --demo --time-scale 20"), ToolEnvironment(home), true);
    ASSERT_TRUE(tool.WaitFor("Keys:")) << tool.Output();
    // Two lines in one write to a pipe: both are handled without waiting for a third.
    tool.Type("n\nn\n");
    ASSERT_TRUE(tool.WaitFor("- page 2", 0, std::chrono::seconds(20))) << tool.Output();
    const std::size_t before = tool.Output().size();
    tool.Type("\x03");
    ASSERT_TRUE(tool.WaitFor("Press Ctrl-C again", before)) << tool.Output();
    tool.Type("\x03");
    EXPECT_EQ(tool.Finish(), 3) << tool.Output();
    const Json::Value report = ReadReport(home);
    EXPECT_EQ(report["CloseReason"].asString(), "Normal Close");
    EXPECT_NE(LogText(home).find("exit status 3"), std::string::npos) << LogText(home);
}

TEST(TerminalOnPty, CloseOnAnUpdatePageAsksAndWarns) {
    TempFolder home;
    PtyProcess tool(Args("--cli --demo --time-scale 20 --demo-image-kb 256"),
                    ToolEnvironment(home));
    const std::size_t guide = WalkTheGuide(tool);
    ASSERT_TRUE(tool.WaitFor("- page 8", guide)) << tool.Output();
    ASSERT_TRUE(tool.WaitFor("[u] Update", guide)) << tool.Output();
    tool.Type("u\n");
    ASSERT_TRUE(tool.WaitFor("- page 9", guide)) << tool.Output();
    tool.Type("c\n");
    ASSERT_TRUE(tool.WaitFor("may leave the speaker unusable", guide)) << tool.Output();
    tool.Type("\n");
    ASSERT_TRUE(tool.WaitFor("Going on.", guide)) << tool.Output();
    const std::size_t going = tool.Output().size();
    // Still updating: "c" and "y" close.
    tool.Type("c\n");
    ASSERT_TRUE(tool.WaitFor("Close anyway?", going)) << tool.Output();
    tool.Type("y\n");
    EXPECT_EQ(tool.Finish(), 3) << tool.Output();
    const std::string trail = ReadReport(home)["PageProgress"].asString();
    EXPECT_NE(trail.find("->Page_download"), std::string::npos) << trail;
}

// Ctrl-C while an alert waits, then Enter: the alert still waits, and its buttons are shown again.
TEST(TerminalOnPty, GoingOnShowsTheWaitingAlertsButtonsAgain) {
    TempFolder home;
    PtyProcess tool(Args("--cli --demo --time-scale 40 --demo-fault no-module"),
                    ToolEnvironment(home));
    const std::size_t guide = WalkTheGuide(tool);
    const std::string buttons = "   Buttons: [c] Retry   [Enter] Restart Update\n";
    ASSERT_TRUE(tool.WaitFor(buttons, guide)) << tool.Output();
    const std::size_t asked = tool.Output().size();
    tool.Type("\x03");
    ASSERT_TRUE(tool.WaitFor("Press Ctrl-C again", asked)) << tool.Output();
    tool.Type("\n");
    ASSERT_TRUE(tool.WaitFor("Going on.\n", asked)) << tool.Output();
    const std::size_t going = tool.Output().find("Going on.\n", asked);
    EXPECT_TRUE(tool.WaitFor(buttons, going, std::chrono::seconds(10))) << tool.Output();
    // The alert still takes its answer: Enter is its "Restart Update".
    tool.Type("\n");
    ASSERT_TRUE(tool.WaitFor("- page 1:", going)) << tool.Output();
    ASSERT_TRUE(tool.WaitFor("Keys:", going)) << tool.Output();
    tool.Type("c\n");
    EXPECT_NE(tool.Finish(), -1) << tool.Output();
}

// Nobody is left at the terminal during the flash (Ctrl-D, or the terminal window closed): the
// update goes on to its end, the report is written and the status is the outcome's. An alert on
// the way takes its right-hand button: "Exit" ends the run, 203's "Retry" starts the sweep.
struct LeftAloneCase {
    const char* name;
    bool hangUp;        // SIGHUP; otherwise the end of input
    const char* fault;  // --demo-fault, or "" for none
    int status;
    const char* closeReason;
};

class LeftAloneDuringTheFlash : public ::testing::TestWithParam<LeftAloneCase> {};

TEST_P(LeftAloneDuringTheFlash, UpdateGoesOnToItsEnd) {
    TempFolder home;
    const LeftAloneCase& c = GetParam();
    const std::string fault = *c.fault ? std::string(" --demo-fault ") + c.fault : "";
    PtyProcess tool(Args("--cli --demo --time-scale 20 --demo-image-kb 128" + fault),
                    ToolEnvironment(home));
    const std::size_t guide = WalkTheGuide(tool);
    ASSERT_TRUE(tool.WaitFor("[u] Update", guide)) << tool.Output();
    tool.Type("u\n");
    ASSERT_TRUE(tool.WaitFor("- page 9", guide)) << tool.Output();
    if (c.hangUp)
        tool.Signal(SIGHUP);
    else
        tool.Type("\x04");
    EXPECT_EQ(tool.Finish(), c.status) << tool.Output();
    EXPECT_NE(LogText(home).find("during the update: it goes on to its end"), std::string::npos)
        << LogText(home);
    EXPECT_EQ(ReadReport(home)["CloseReason"].asString(), c.closeReason);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LeftAloneDuringTheFlash,
    ::testing::Values(LeftAloneCase{"EndOfInput", false, "", 0, "Normal Close"},
                      LeftAloneCase{"HangUp", true, "", 0, "Normal Close"},
                      LeftAloneCase{"HangUpThenVerifyFails", true, "verify-fail", 14,
                                    "UpdateUnsuccessful"},
                      LeftAloneCase{"EndOfInputThenModuleLost", false, "module-lost", 25,
                                    "SpeakerConnectionLost"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Ctrl-C and SIGTERM act while the region-conflict question waits for its answer.
struct StopCase {
    const char* name;
    bool terminate;  // SIGTERM; otherwise Ctrl-C twice
};

class StopAtTheRegionQuestion : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopAtTheRegionQuestion, ClosesWithoutAnAnswer) {
    TempFolder home;
    PtyProcess tool(Args("--cli --demo --time-scale 20"), ToolEnvironment(home));
    const std::size_t guide = WalkTheGuide(tool);
    ASSERT_TRUE(tool.WaitFor("[u] Update", guide)) << tool.Output();
    tool.Type("r\n");
    ASSERT_TRUE(tool.WaitFor("Region conflict", guide)) << tool.Output();
    const std::size_t asked = tool.Output().size();
    if (GetParam().terminate) {
        tool.Signal(SIGTERM);
    } else {
        tool.Type("\x03");
        ASSERT_TRUE(tool.WaitFor("Press Ctrl-C again", asked, std::chrono::seconds(5)))
            << tool.Output();
        tool.Type("\x03");
    }
    EXPECT_EQ(tool.Finish(std::chrono::seconds(10)), 3) << tool.Output();
    EXPECT_EQ(tool.Output().find("Pick 1 to 3", asked), std::string::npos) << tool.Output();
}

INSTANTIATE_TEST_SUITE_P(Ways, StopAtTheRegionQuestion,
                         ::testing::Values(StopCase{"CtrlCTwice", false}, StopCase{"Term", true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Closing while the speaker-choice alert is open (raised on page 1 as soon as the speakers are
// found): the alert's "Restart Update" is not carried out.
struct CloseCase {
    const char* name;
    const char* keys;  // typed once the alert shows
};

class CloseDuringAlert : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseDuringAlert, RunsNoFollowUp) {
    TempFolder home;
    PtyProcess tool(Args("--cli --demo --time-scale 20 --demo-fault two-speakers"),
                    ToolEnvironment(home));
    ASSERT_TRUE(tool.WaitFor("Keys:")) << tool.Output();
    tool.Type("n\n");
    ASSERT_TRUE(tool.WaitFor("More than 1 speaker found")) << tool.Output();
    const std::size_t at = tool.Output().size();
    for (char key : std::string(GetParam().keys)) {
        tool.Type(std::string(1, key));
        if (key == '\x03') tool.WaitFor("Ctrl-C again", at, std::chrono::seconds(5));
    }
    tool.Finish();
    // The opening's two tags and Next's; a restart would have added two more page-1 tags.
    EXPECT_EQ(ReadReport(home)["PageProgress"].asString(),
              " ->Page_guide_1  ->Page_guide_0 ->Page_guide_1")
        << tool.Output();
    EXPECT_EQ(Count(tool.Output(), "- page 1:"), 1u) << tool.Output();
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseDuringAlert,
                         ::testing::Values(CloseCase{"CtrlCTwice", "\x03\x03"},
                                           CloseCase{"EndOfInput", "\x04"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Every row of the failure table, as `--cli --demo --yes` meets it with its output in a file:
// the exit status, a reason line in words under the alert, the same words in the log with the
// error code and page before them and the counters after them, and a report whose close reason
// is that alert's.
struct ReasonCase {
    const char* fault;
    int status;
    const char* where;   // how the log line begins
    const char* reason;  // the whole reason line under the alert, after "Reason: "
    const char* closeReason;
    int timeScale = 20;
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.fault;
}

class FailureReasons : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FailureReasons, ReasonInWordsUnderTheAlertDetailsInTheLog) {
    const ReasonCase& c = GetParam();
    TempFolder home;
    std::string command = "env -i";
    for (const std::string& entry : ToolEnvironment(home)) command += " " + entry;
    command += " " TARN_UPDATE_BINARY " --cli --demo --yes --time-scale " +
               std::to_string(c.timeScale) + " --demo-fault " + c.fault + " </dev/null >" +
               home.File("out.txt") + " 2>&1";
    const int raw = std::system(command.c_str());
    const std::string out = ReadFile(home.File("out.txt"));
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << out;

    EXPECT_NE(out.find(std::string("   Reason: ") + c.reason + "\n"), std::string::npos) << out;
    const std::string log = LogText(home);
    const auto at = log.find(std::string(c.where) + ": " + c.reason);
    ASSERT_NE(at, std::string::npos) << log;
    // The details follow, and none is left empty (a "search log: " with nothing after it).
    const std::string logLine = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(logLine.find("; "), std::string::npos) << logLine;
    EXPECT_NE(logLine.back(), ' ') << logLine;
    EXPECT_EQ(ReadReport(home)["CloseReason"].asString(), c.closeReason) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailureReasons,
    ::testing::Values(
        ReasonCase{"no-speaker", 11, "error 101 on page 6", "no speaker was found on USB",
                   "UnFindSpeaker", 40},
        ReasonCase{"slave-disconnected", 12, "error 102 on page 6",
                   "the master speaker reports the slave speaker as not connected",
                   "LeftSpeakerDisconnected", 40},
        ReasonCase{"no-module", 21, "error 201 on page 6",
                   "no speaker answered on the local network", "UnFindSpeakerInNetwork", 40},
        ReasonCase{"server-down", 31, "error 301 on page 7",
                   "the list of firmware could not be read from the update server (HTTP "
                   "status 404)",
                   "UnableToReachServer"},
        ReasonCase{"tool-expired", 32, "error 302 on page 7",
                   "this version of the update tool has expired: a newer one is needed",
                   "UpdateToolAvailable"},
        ReasonCase{"download-fail", 31, "error 301 on page 9",
                   "the firmware could not be downloaded", "UnableToReachServer"},
        ReasonCase{"upload-stall", 22, "error 202 on page 10",
                   "the Wi-Fi firmware update did not move on in time", "DataTransmissionFail", 40},
        ReasonCase{"flash-stall", 22, "error 202 on page 10",
                   "the Wi-Fi firmware update did not move on in time", "DataTransmissionFail", 40},
        ReasonCase{"module-lost", 25, "error 205 on page 11",
                   "the speaker was not found on the network again after its restart",
                   "SpeakerConnectionLost", 40},
        ReasonCase{"usb-unplug", 11, "error 101 on page 12",
                   "the USB connection to the master speaker was lost", "UnFindSpeaker"},
        ReasonCase{"usb-silent", 11, "error 101 on page 12",
                   "the master speaker stopped answering over USB", "UnFindSpeaker"},
        ReasonCase{"verify-fail", 14, "error 104 on page 12",
                   "the master speaker could not verify the new MCU firmware",
                   "UpdateUnsuccessful"},
        ReasonCase{"slave-fail", 14, "error 104 on page 13",
                   "the slave speaker could not verify the new MCU firmware",
                   "UpdateUnsuccessful"}),
    [](const auto& caseInfo) {
        std::string name = caseInfo.param.fault;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

}  // namespace
}  // namespace tarn::testing
