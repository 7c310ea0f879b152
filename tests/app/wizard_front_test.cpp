// The terminal front end's pure parts: exit statuses, demo choices, alert answers.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

#include <unistd.h>
#include <optional>

#include <sstream>

#include "app/demo_world.h"
#include "app/line_reader.h"
#include "app/terminal_view.h"
#include "app/wizard_exit.h"
#include "catalogue/update_mask.h"
#include "common/log.h"
#include "tests/support/terminal_scrollback.h"
#include "tests/support/wizard_page_print.h"
#include "wizard/page_content.h"
#include "wizard/status_list.h"
#include "wizard/version_table.h"

namespace tarn {
namespace {

TEST(WizardExitStatus, OneStatusPerErrorCode) {
    // In this table a status is the code without its middle zero, so 205 gives 21 plus 4, that is
    // 25. Codes outside it, such as 0 and 103, share the status of a closed wizard.
    const std::pair<int, int> table[] = {{101, 11}, {102, 12}, {104, 14}, {201, 21}, {202, 22},
                                         {203, 23}, {205, 25}, {301, 31}, {302, 32}};
    for (const auto& [code, status] : table) EXPECT_EQ(ExitStatusForAlertCode(code), status);
    EXPECT_EQ(ExitStatusForAlertCode(0), kExitWizardClosed);
    EXPECT_EQ(ExitStatusForAlertCode(103), kExitWizardClosed);
}

// The status of a whole run: the page and the last alert decide it.
TEST(WizardExitStatus, OfARun) {
    using P = WizardPage;
    const int updates = kUpdateMcu;
    struct Case {
        bool completed;
        int lastAlert;
        P page;
        int mask;
        int status;
    };
    // Rows that differ in one column show what decides. A completed run gives 0 even after alert
    // 203. On VersionCompare with no alert, an empty mask gives 0, but a mask with updates left
    // counts as closed early. Alert 203 keeps its status 23 only on WifiReboot, because on the
    // later pages it has been answered, whereas 205 on the same IpSearch page still gives 25.
    const Case table[] = {
        {true, 203, P::UpgradeOver, updates, 0},
        {false, 0, P::VersionCompare, 0, 0},  // already up to date, "Finish"
        {false, 0, P::VersionCompare, updates, kExitWizardClosed},
        {false, 104, P::MasterUpgrade, updates, 14},
        {false, 203, P::WifiReboot, updates, 23},               // closed at the alert itself
        {false, 203, P::IpSearch, updates, kExitWizardClosed},  // "Retry" taken: the sweep runs
        {false, 203, P::MasterUpgrade, updates, kExitWizardClosed},
        {false, 205, P::IpSearch, updates, 25},
    };
    for (const Case& c : table)
        EXPECT_EQ(ExitStatusOfRun(c.completed, c.lastAlert, c.page, c.mask), c.status)
            << PageNumber(c.page) << " after " << c.lastAlert;
}

// Only a run that a failure ended says in the window where its report is.
TEST(WizardExitStatus, TheFailureThatEndedARun) {
    struct Case {
        int status;
        int lastAlert;
        std::optional<int> failure;
    };
    const Case table[] = {
        {0, 0, std::nullopt}, {0, 104, std::nullopt},  // completed after a restart
        {3, 0, std::nullopt}, {3, 203, std::nullopt},  // closed after 203's Retry
        {14, 104, 104},       {11, 101, 101},         {23, 203, 203},
        {25, 205, 205},       {31, 301, 301},         {32, 302, std::nullopt},  // news only
    };
    for (const Case& c : table)
        EXPECT_EQ(FailureThatEndedTheRun(c.status, c.lastAlert), c.failure)
            << c.status << " after " << c.lastAlert;
}

TEST(WizardExitReportLine, WhereTheReportWentOrWouldHaveGone) {
    struct Case {
        const char* name;
        ReportOutcome report;
        const char* out;
        const char* err;
    };
    // Each outcome writes to one stream and leaves the other empty, so a script can read the
    // report's path from standard output without meeting an error text there. The failure line
    // still names the path that was tried, followed by the reason.
    const Case cases[] = {
        {"written",
         {true, "/s/TarnWirelessTemp 1- 2- 3- 4-2.json", ""},
         "Report written to /s/TarnWirelessTemp 1- 2- 3- 4-2.json\n",
         ""},
        {"disk full",
         {false, "/s/TarnWirelessTemp 1- 2- 3- 4.json", "cannot write it: No space left on device"},
         "",
         "tarn-update: the update report could not be written: /s/TarnWirelessTemp 1- 2- 3- "
         "4.json: cannot write it: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out, err;
        TellWhereTheReportIs(out, err, c.report);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
}

TEST(DemoChoiceText, OutdatedItems) {
    DemoChoice choice;
    EXPECT_FALSE(ParseOutdatedItems("mcu,wifi", choice));
    EXPECT_TRUE(choice.mcuOutdated && !choice.dspOutdated && choice.wifiOutdated);
    // The same `choice` is reused on purpose: "none" has to clear the MCU and Wi-Fi flags that the
    // first call set, not just add nothing.
    EXPECT_FALSE(ParseOutdatedItems("none", choice));
    EXPECT_FALSE(choice.mcuOutdated || choice.dspOutdated || choice.wifiOutdated);
    // A result that converts to true is a complaint. One unknown item spoils a list that also
    // holds a known one, as in "mcu,usb", and capital letters do not match.
    for (const char* bad : {"", ",", "mcu,usb", "MCU"})
        EXPECT_TRUE(ParseOutdatedItems(bad, choice)) << bad;
    EXPECT_TRUE(IsDemoFault("module-lost"));
    EXPECT_FALSE(IsDemoFault("module"));
}

TEST(TerminalAlertAnswer, KeysAndSpeakerPicks) {
    AlertRequest choice{};
    choice.kind = AlertKind::SpeakerChoice;
    choice.okLabel = "Confirm";
    choice.cancelLabel = "Restart Update";
    choice.speakerNames = {"Living Room", "Kitchen"};
    // An empty line is the Enter key and takes the right-hand button. It leaves selectedSpeaker
    // unset, so the caller can tell a plain confirm from a pick.
    EXPECT_EQ(TerminalView::ReplyFor(choice, "")->answer, AlertAnswer::Ok);
    EXPECT_FALSE(TerminalView::ReplyFor(choice, "")->selectedSpeaker);
    EXPECT_EQ(TerminalView::ReplyFor(choice, "c")->answer, AlertAnswer::Cancel);
    // The user counts from 1 and the reply from 0, so "2" selects index 1, Kitchen. A number is
    // pick and confirmation in one.
    EXPECT_EQ(TerminalView::ReplyFor(choice, "2")->selectedSpeaker, 1);
    EXPECT_EQ(TerminalView::ReplyFor(choice, "2")->answer, AlertAnswer::Ok);
    // Not an answer: no such entry, a key of no button.
    for (const char* line : {"3", "0", "99999999999", "x", "ok"})
        EXPECT_FALSE(TerminalView::ReplyFor(choice, line)) << line;

    AlertRequest exit{};
    exit.kind = AlertKind::UpdateUnsuccessful;
    exit.okLabel = "Exit";
    // Without a left-hand button "c" answers nothing.
    EXPECT_FALSE(TerminalView::ReplyFor(exit, "c"));
    EXPECT_EQ(TerminalView::ReplyFor(exit, "")->answer, AlertAnswer::Ok);
}

TEST(LineReaderTest, LinesThatArriveTogetherAreEachHandedOut) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    LineReader reader(fds[0]);
    std::string line;
    // The pipe is empty but its write end is still open, so a wait of 0 ms reports Nothing, which
    // is distinct from End.
    EXPECT_EQ(reader.Read(0, line), LineReader::Result::Nothing);
    const std::string input = "n\nb\r\nlast";
    ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // Closing the write end before reading lets the reader see the end of input after "last",
    // which has no newline. Were it left open, that piece would stay an unfinished line and End
    // would never come.
    close(fds[1]);
    std::vector<std::string> lines;
    while (reader.Read(100, line) == LineReader::Result::Line) lines.push_back(line);
    // The unfinished last line still counts; then the end.
    EXPECT_EQ(lines, (std::vector<std::string>{"n", "b", "last"}));
    EXPECT_EQ(reader.Read(100, line), LineReader::Result::End);
    close(fds[0]);
}

TEST(LineReaderTest, AnEndlessLineIsCut) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string chunk(8192, 'x');
    ASSERT_EQ(write(fds[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    LineReader reader(fds[0]);
    std::string line;
    // The write end is still open and no newline was sent, so neither can be what ends this line.
    // The reader has to hand out the first 4096 of the 8192 bytes by itself, which bounds its
    // memory when input never breaks.
    ASSERT_EQ(reader.Read(100, line), LineReader::Result::Line);
    EXPECT_EQ(line.size(), 4096u);
    close(fds[1]);
    close(fds[0]);
}

// The terminal loop waits without a time limit: a new page or the close wakes it at once (the
// wake drained, so the next wait waits again), a line still comes through beside it.
TEST(LineReaderTest, AWaitEndsForANewPageOrALineAndNothingElse) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    LineReader reader(fds[0]);
    std::ostringstream out;
    TerminalView view(out, false);
    std::string line;
    std::thread shower([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        view.ShowPage(PageContentFor(WizardPage::Guide1, 0));
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.Read(-1, line, {view.ChangeDescriptor()}), LineReader::Result::Nothing);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    shower.join();
    EXPECT_EQ(reader.Read(100, line, {view.ChangeDescriptor()}), LineReader::Result::Nothing)
        << "the wake was drained: this wait runs to its time";
    ASSERT_EQ(write(fds[1], "n\n", 2), 2);
    EXPECT_EQ(reader.Read(-1, line, {view.ChangeDescriptor()}), LineReader::Result::Line);
    EXPECT_EQ(line, "n");
    view.Close();
    EXPECT_EQ(reader.Read(-1, line, {view.ChangeDescriptor()}), LineReader::Result::Nothing);
    close(fds[1]);
    close(fds[0]);
}

std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

PageContent UpdatePage(int page) {
    return PageContentFor(PageNumbered(page), 0x03);
}

TEST(TerminalViewText, ProgressIsALinePerTenPercentWithoutATerminal) {
    std::ostringstream out;
    TerminalView view(out, true);
    view.ShowPage(UpdatePage(9));
    for (int p = 0; p <= 1000; p += 7) {
        view.SetBar(p);
        view.SetPercentText(PercentText(p));
    }
    // 1 %, 10 % ... 90 %, and 100 % never reached in steps of 7 per mille: 10 lines; none for
    // the bar still at 0 %.
    EXPECT_EQ(Count(out.str(), "  ["), 10u) << out.str();
    EXPECT_EQ(out.str().find("] 0%"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("] 1%\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find('\r'), std::string::npos);
}

TEST(TerminalViewText, ProgressRedrawsInPlaceOnATerminal) {
    std::ostringstream out;
    TerminalView view(out, true);
    // A string stream is no terminal, so the redrawing mode has to be switched on by hand.
    view.SetTerminal(true);
    view.ShowPage(UpdatePage(9));
    for (int p : {0, 100, 500, 1000}) {
        view.SetBar(p);
        view.SetPercentText(PercentText(p));
    }
    view.ShowPage(UpdatePage(12));
    const std::string text = out.str();
    EXPECT_EQ(Count(text, "\r  ["), 4u) << text;
    // The next page starts on a line of its own.
    EXPECT_NE(text.find("100%\n\n== "), std::string::npos) << text;
}

// A page's parts printed after its bar go above it; a bar that never moved leaves nothing, one that
// did stays at its last value (the next step's 0 is no value to keep).
TEST(TerminalViewText, ProgressLeavesNoEmptyBarBehindOnATerminal) {
    std::ostringstream out;
    TerminalView view(out, true);
    view.SetTerminal(true);
    auto progress = [&view](int perMille) {
        view.SetBar(perMille);
        view.SetPercentText(PercentText(perMille));
    };
    StatusListModel list;
    list.text = "Downloading firmware\nUpdate master speaker";
    view.ShowPage(UpdatePage(9));
    progress(0);
    view.ShowStepStrip(4);
    view.ShowStatusList(list);
    progress(500);
    list.checkMarks = 1;
    view.ShowStatusList(list);
    progress(1000);
    progress(0);
    view.ShowPage(UpdatePage(10));
    progress(0);
    view.ShowPage(UpdatePage(12));
    progress(300);
    AlertRequest alert{};
    alert.kind = AlertKind::UpdateUnsuccessful;
    alert.code = 104;
    alert.text = "Update unsuccessful";
    alert.okLabel = "Exit";
    view.AskAlert(alert);

    std::vector<std::string> bars;
    for (const std::string& line : testing::Scrollback(out.str()))
        if (testing::IsBarLine(line)) bars.push_back(line);
    const std::vector<std::string> expected = {
        "  [" + std::string(30, '#') + "] 100%",
        "  [" + std::string(9, '#') + std::string(21, '-') + "] 30%",
    };
    EXPECT_EQ(bars, expected) << out.str();
    // Page 9's bar stands under its last status list, at its last value.
    const std::string text = out.str();
    EXPECT_LT(text.rfind("  [x] Downloading firmware"), text.rfind("] 100%")) << text;
}

// Page 20: the counter and the bar come from the same step. Drawn apart, the counter stood beside
// the bar of the step before: "256 of 256" with an empty bar.
TEST(TerminalViewText, SweepCounterKeepsStepWithItsBar) {
    for (bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        std::ostringstream out;
        TerminalView view(out, true);
        view.SetTerminal(terminal);
        view.ShowPage(UpdatePage(20));
        // As the supervisor's steps do it, and the bar cleared when the sweep is done.
        for (int swept : {0, 128, 256}) {
            view.SetSweepCounter(SweepCounterText(swept));
            view.SetPercentVisible(false);
            view.SetBar(swept * 1000 / 256);
        }
        view.SetBar(0);
        view.SetPercentText(PercentText(0));
        view.ShowPage(UpdatePage(11));

        std::vector<std::string> counted;
        for (const std::string& line : testing::Scrollback(out.str()))
            if (line.rfind("  Scanning IP: ", 0) == 0) counted.push_back(line);
        ASSERT_FALSE(counted.empty()) << out.str();
        EXPECT_EQ(counted.back(), "  Scanning IP: 256 of 256  [" + std::string(30, '#') + "]")
            << out.str();
        if (!terminal) {  // a line per 10 %, none for the empty bar
            EXPECT_EQ(counted, (std::vector<std::string>{
                                   "  Scanning IP: 128 of 256  [" + std::string(15, '#') +
                                       std::string(15, '-') + "]",
                                   counted.back(),
                               }));
        }
    }
}

TEST(TerminalViewText, PagesHeldAtOpeningAndNotRepeated) {
    std::ostringstream out;
    TerminalView view(out, true);
    // While held, the view only remembers what it was told to show. Guide1 and its step strip are
    // replaced before Release, so Guide0 is the one page that gets printed.
    view.Hold();
    view.ShowPage(PageContentFor(WizardPage::Guide1, 0));
    view.ShowStepStrip(0);
    view.ShowPage(PageContentFor(WizardPage::Guide0, 0));
    view.Release();
    // Taken after Release, so that the held page is already counted and only a repeat of Guide0
    // could raise the number.
    const int shows = view.PageShows();
    view.ShowPage(PageContentFor(WizardPage::Guide0, 0));  // the same page again
    const std::string text = out.str();
    EXPECT_EQ(text.find("- page 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("Step 1"), std::string::npos) << text;
    EXPECT_EQ(Count(text, "- page 0"), 1u) << text;
    EXPECT_EQ(view.PageShows(), shows);
}

TEST(TerminalViewText, NoteTitleAndReason) {
    std::ostringstream out;
    TerminalView view(out, true);
    // The title is kept until an update page can carry it: nothing is printed now, and ShowPage
    // brings it out below.
    view.ShowSpeakerTitle(SpeakerTitle("Den"), "");
    EXPECT_EQ(out.str(), "");  // not before the update pages
    view.ShowPage(UpdatePage(9));
    EXPECT_NE(out.str().find("alternate between the input button and the minus button."),
              std::string::npos);
    EXPECT_NE(out.str().find("Updating \"Den\""), std::string::npos) << out.str();

    // The alert itself carries no reason; the view takes it from the error log, so the error must
    // be logged before AskAlert.
    log::Error("the reason of the test");
    AlertRequest alert{};
    alert.kind = AlertKind::UpdateUnsuccessful;
    alert.code = 104;
    alert.text = "Update unsuccessful";
    alert.okLabel = "Exit";
    view.AskAlert(alert);
    EXPECT_NE(out.str().find("   Reason: the reason of the test\n   Buttons:"), std::string::npos)
        << out.str();
    // The next alert shows only what was logged after this one.
    view.AskAlert(alert);
    // `out` holds the text of both alerts, so a count of 1 means the second one printed no reason.
    EXPECT_EQ(Count(out.str(), "Reason: the reason of the test"), 1u);
}

// The note of pages 9 to 14 is the same on each: read once while they follow one another, again
// after a page with another note (the sweep's) or none; so is an unchanged status list.
TEST(TerminalViewText, TheUpdateNoteOncePerPageFamily) {
    struct Case {
        const char* name;
        std::vector<int> pages;
        std::size_t updateNotes;
        std::size_t sweepNotes;
    };
    const Case cases[] = {
        {"the update pages", {9, 10, 11, 12, 13, 14}, 1, 0},
        {"back from the sweep", {9, 10, 11, 20, 11, 12}, 2, 1},
        {"a new update after the guide", {9, 10, 1, 9}, 2, 0},
    };
    StatusListModel list;
    list.text = "Downloading firmware\nUpdate master speaker";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        TerminalView view(out, true);
        for (int page : c.pages) {
            view.ShowPage(UpdatePage(page));
            if (IsUpdatePage(PageNumbered(page))) view.ShowStatusList(list);
        }
        const std::string text = out.str();
        EXPECT_EQ(Count(text, "== Firmware Update Tool - page"), c.pages.size()) << text;
        // The status list, unchanged from page to page, comes again with the note.
        EXPECT_EQ(Count(text, "  [>] Downloading firmware\n"), c.updateNotes) << text;
        for (const char* line : {"the minus button.\n", "Pop noises may occur during update\n"})
            EXPECT_EQ(Count(text, line), c.updateNotes) << text;
        EXPECT_EQ(Count(text, "This process may take up to 5 minutes\n"), c.sweepNotes) << text;
    }
}

// Page 8 names the speaker its table is for, at the head of the names column as the window has
// it; a name too long for that corner stands on a line of its own above the table.
TEST(TerminalViewText, VersionTableNamesTheSpeaker) {
    VersionTableInputs inputs;
    inputs.currentPage = WizardPage::VersionCompare;
    inputs.updateMask = 0x03;
    const VersionTableModel table = *VersionTable(inputs);
    const std::string kitchen = "  Tarn Kitchen";
    const std::string longName(40, 'K');
    const std::pair<std::string, std::string> cases[] = {
        {"Tarn Kitchen", "\n  Tarn Kitchen" + std::string(33 - kitchen.size(), ' ') + "MASTER"},
        {longName, "\n  " + longName + "\n" + std::string(33, ' ') + "MASTER"},
        {"Den\x1b[2J", "\n  Den\\x1b[2J"},  // a name from the speaker stays inert
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        std::ostringstream out;
        TerminalView view(out, true);
        view.ShowSpeakerTitle(SpeakerTitle(name), VersionNamesColumn(name));
        view.ShowPage(PageContentFor(WizardPage::VersionCompare, 0x03));
        view.ShowVersionTable(table);
        EXPECT_NE(out.str().find(expected), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("Updating"), std::string::npos) << out.str();
    }
}

// No key is typed in this test: the view answers alerts by itself. For "Restart Update" it asks to
// close, since restarting unattended could go round without end. For "Exit" it gives an ordinary
// answer, although the same view has already asked for the end.
TEST(TerminalViewText, YesClosesInsteadOfRestarting) {
    std::ostringstream out;
    TerminalView view(out, true);
    AlertRequest alert{};
    alert.kind = AlertKind::UnFindSpeaker;
    alert.code = 101;
    alert.okLabel = "Restart Update";
    EXPECT_TRUE(view.AskAlert(alert).closed);
    EXPECT_TRUE(view.EndRequested());
    alert.kind = AlertKind::UpdateUnsuccessful;
    alert.okLabel = "Exit";
    EXPECT_FALSE(view.AskAlert(alert).closed);
}

}  // namespace
}  // namespace tarn
