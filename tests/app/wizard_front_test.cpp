// The terminal front end's pure parts: exit statuses, demo choices, alert answers.
#include <gtest/gtest.h>

#include "app/demo_world.h"
#include "app/terminal_view.h"
#include "app/wizard_exit.h"

namespace tarn {
namespace {

TEST(WizardExitStatus, OneStatusPerErrorCode) {
    const std::pair<int, int> table[] = {{101, 11}, {102, 12}, {104, 14}, {201, 21}, {202, 22},
                                         {203, 23}, {205, 25}, {301, 31}, {302, 32}};
    for (const auto& [code, status] : table) EXPECT_EQ(ExitStatusForAlertCode(code), status);
    EXPECT_EQ(ExitStatusForAlertCode(0), kExitWizardClosed);
    EXPECT_EQ(ExitStatusForAlertCode(103), kExitWizardClosed);
}

TEST(DemoChoiceText, OutdatedItems) {
    DemoChoice choice;
    EXPECT_FALSE(ParseOutdatedItems("mcu,wifi", choice));
    EXPECT_TRUE(choice.mcuOutdated && !choice.dspOutdated && choice.wifiOutdated);
    EXPECT_FALSE(ParseOutdatedItems("none", choice));
    EXPECT_FALSE(choice.mcuOutdated || choice.dspOutdated || choice.wifiOutdated);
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
    EXPECT_EQ(TerminalView::ReplyFor(choice, "")->answer, AlertAnswer::Ok);
    EXPECT_FALSE(TerminalView::ReplyFor(choice, "")->selectedSpeaker);
    EXPECT_EQ(TerminalView::ReplyFor(choice, "c")->answer, AlertAnswer::Cancel);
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

}  // namespace
}  // namespace tarn
