/*
 * Pins down the wizard's alerts, which are mostly tables: a kind goes in, and its code, buttons,
 * wording or list of steps comes out. AlertPreparation and AlertFollowUp return their steps as
 * values, so the tests compare whole lists, order included, and need no window or speaker.
 * AlertDesk is the one object with state; it is tested for admitting a single alert, also between
 * threads, and for the trail of tags it gathers. The last test ties two tables together: the
 * okStartsOver mark of a kind must agree with the steps that follow its Ok button.
 */
#include "wizard/alerts.h"
#include "tests/support/wizard_page_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace tarn {
namespace {

using A = AlertAction;
using K = AlertKind;

// One expected row of the alert table. Code 0 marks a kind whose text is not searched for an error
// code, a null tag a kind that adds nothing to the desk's trail, and a null cancel a kind that
// shows no second button.
struct InfoCase {
    K kind;
    int code;
    const char* tag;
    const char* ok;
    const char* cancel;
    AlertFamily family;
};

TEST(AlertInfos, EveryKindHasItsCodeTagButtonsAndFamily) {
    const InfoCase cases[] = {
        {K::UnFindSpeaker, 101, "UnFindSpeaker", "Restart Update", nullptr, AlertFamily::Tall},
        {K::LeftSpeakerDisconnected, 102, "LeftSpeakerDisconnected", "Restart update", nullptr,
         AlertFamily::Short},
        {K::UnFindSpeakerInNetwork, 201, "UnFindSpeakerInNetwork", "Restart Update", "Retry",
         AlertFamily::Tall},
        {K::SpeakerChoice, 0, "WiFiNum", "Confirm", "Restart Update", AlertFamily::Short},
        {K::RegionConflict, 0, nullptr, "Continue", "Cancel", AlertFamily::Short},
        {K::WiFiConnectionLost, 203, "WiFiConnectionLost", "Retry", nullptr, AlertFamily::Short},
        {K::UpdateUnsuccessful, 104, "UpdateUnsuccessful", "Exit", nullptr, AlertFamily::Tall},
        {K::UnableToReachServer, 301, "UnableToReachServer", "Restart Update", nullptr,
         AlertFamily::Tall},
        {K::DataTransmissionFail, 202, "DataTransmissionFail", "Exit", nullptr, AlertFamily::Tall},
        {K::SpeakerConnectionLost, 205, "SpeakerConnectionLost", "Exit", nullptr,
         AlertFamily::Tall},
        {K::UpdateToolAvailable, 302, "UpdateToolAvailable", "Exit", nullptr, AlertFamily::Tall},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const AlertInfo& info = AlertInfoOf(c.kind);
        EXPECT_EQ(info.code, c.code);
        // Building a std::string from a null pointer is undefined, so a missing tag is turned into
        // a marker on both sides first. The marker also makes a null on just one side show up as a
        // readable mismatch.
        EXPECT_EQ(info.tag ? std::string(info.tag) : "<none>", c.tag ? c.tag : "<none>");
        // Compared directly, without a marker, because every row expects an Ok label; a null label
        // would fail here against the expected text.
        EXPECT_STREQ(info.okLabel, c.ok);
        EXPECT_EQ(info.cancelLabel ? std::string(info.cancelLabel) : "<hidden>",
                  c.cancel ? c.cancel : "<hidden>");
        EXPECT_EQ(info.family, c.family);
        // The text ends in its code wherever the kind has one.
        if (c.code != 0) {
            EXPECT_NE(AlertText(c.kind, "x@y").find(std::to_string(c.code)), std::string::npos);
        }
    }
    // The kind numbers have a gap: 2 is refused although 12 is still a kind, so a plain range
    // check from the lowest to the highest number would not do.
    EXPECT_FALSE(IsAlertKind(2));
    EXPECT_FALSE(IsAlertKind(13));
    EXPECT_TRUE(IsAlertKind(12));
}

TEST(AlertTexts, AreExactWithTheSupportAddressJoinedIn) {
    const std::string mail = "help@example.org";
    // Spaces before line breaks, missing spaces after commas and the differing forms of "(Error
    // code" are part of the expected text. Tidying them here makes the comparison fail unless the
    // table changes as well.
    const std::pair<K, std::string> cases[] = {
        {K::UnFindSpeaker,
         "Unable to find speaker\nPlease make sure:\n\u2022 USB cable is connected from speaker "
         "to \n computer\n\u2022 Speaker is on\n(Error code:101)"},
        {K::LeftSpeakerDisconnected,
         "Slave speaker disconnected\nMake sure slave speaker is connected to master speaker.\n"
         "Unplug power cord from master speaker only.\nWait for 1 minute, and plug the power cord "
         "back in,\nand restart update. (Error code:102)"},
        {K::UnFindSpeakerInNetwork,
         "Cannot find speaker in network\nPlease make sure:\n\u00b7 Speaker is in Wi-Fi source\n"
         "\u00b7 Onboarding is completed\n\u00b7 Wi-Fi is on\n\u00b7 Network discovery is on \n"
         "(Error code:201)"},
        {K::SpeakerChoice, "More than 1 speaker found\n Please select speaker to be upgraded"},
        {K::RegionConflict,
         "Region conflict\nChanging regions may make your speaker\nundiscoverable in your "
         "network,and may be in\nviolate with your country's law."},
        {K::WiFiConnectionLost,
         "Wi-Fi connection lost \nPlease improve your network connection.For\ndetails,click "
         "here(Error code:203)"},
        {K::UpdateUnsuccessful,
         "Update unsuccessful \nUnplug all cables, close and restart the firmware update tool. If "
         "the problem still occurs, please contact your regional service centre.\n(Error code : "
         "104)"},
        {K::UnableToReachServer,
         "Unable to reach server \nPlease make sure :\n\u2022 Your computer is connected to the "
         "Internet\n\u2022 Firewall or antivirus software is turned off\nIf the problem still "
         "occurs, \nplease send feedback to help@example.org\n(Error code : 301)"},
        {K::DataTransmissionFail,
         "Data transmission failed\nPower off/on speaker. Unplug the power cord of\nyour router "
         "and wait for 1 minute. Plug back the\npower cord to your router and try again.\n\nIf the "
         "problem persists, please contact your\nregional service centre or contact "
         "help@example.org\n(Error code : 202)"},
        {K::SpeakerConnectionLost,
         "Speaker connection lost\nPower off/on speaker. Unplug the power cord\nof your router and "
         "wait for 1 minute.\nPlug back the power cord to your router and try again\n\nIf the "
         "problem persists, \nplease contact your regional services centre or\ncontact "
         "help@example.org (Error code:205)\n"},
        {K::UpdateToolAvailable,
         "New Firmware Update Tool available!\nPlease visit the Brask Support page to download the "
         "latest Firmware Update Tool.\n(Error code: 302)"},
    };
    for (const auto& [kind, text] : cases) {
        SCOPED_TRACE(static_cast<int>(kind));
        // No bullet style is passed, so this also fixes the default: round bullets for
        // UnFindSpeaker, while UnFindSpeakerInNetwork has middle dots even so.
        EXPECT_EQ(AlertText(kind, mail), text);
    }
    // The style changes nothing but the two bullet characters; wording, line breaks and code stay
    // as in the first row above.
    EXPECT_EQ(AlertText(K::UnFindSpeaker, mail, BulletStyle::MiddleDot),
              "Unable to find speaker\nPlease make sure:\n\u00b7 USB cable is connected from "
              "speaker to \n computer\n\u00b7 Speaker is on\n(Error code:101)");
    // The page decides which style UnFindSpeaker gets: Guide6 has round bullets, the two later
    // pages checked here have middle dots.
    EXPECT_EQ(UnFindSpeakerBullets(WizardPage::Guide6), BulletStyle::Round);
    EXPECT_EQ(UnFindSpeakerBullets(WizardPage::Download), BulletStyle::MiddleDot);
    EXPECT_EQ(UnFindSpeakerBullets(WizardPage::LeftUpgrade), BulletStyle::MiddleDot);
}

TEST(AlertPreparation, StopsUsbForTheLinkAlertsAndListsSpeakersForTheChoice) {
    using Steps = std::vector<AlertStep>;
    // Vector equality makes the order count: ClearAllowFinish has to come first in each of the
    // four lists checked here, before any step that belongs to the kind.
    EXPECT_EQ(AlertPreparation(K::UnFindSpeaker),
              (Steps{{A::ClearAllowFinish}, {A::ResetProgressBar}, {A::StopUsbCommands}}));
    EXPECT_EQ(AlertPreparation(K::LeftSpeakerDisconnected), (Steps{{A::ClearAllowFinish},
                                                                   {A::ResetProgressBar},
                                                                   {A::StopUsbCommands},
                                                                   {A::HideProgressBar}}));
    EXPECT_EQ(AlertPreparation(K::SpeakerChoice),
              (Steps{{A::ClearAllowFinish}, {A::OfferSpeakerList}}));
    EXPECT_EQ(AlertPreparation(K::UnableToReachServer), (Steps{{A::ClearAllowFinish}}));
}

TEST(AlertFollowUp, FollowsEachKindAnswerAndPage) {
    using Steps = std::vector<AlertStep>;
    // The common tail of the answers that look for the speaker again. QuerySlave must stay after
    // the move to Guide1, as the lists are compared in order.
    const Steps searchAgain = {
        {A::QueryVersions}, {A::GoToPage, WizardPage::Guide1}, {A::QuerySlave}};
    // Joins two step lists. The head is taken by value, so the shared tail is only read and can
    // serve several rows. For SpeakerChoice with Cancel the calls nest: 3 steps, then the 3 of
    // searchAgain, then ClearSelection, 7 in all.
    auto with = [](Steps head, const Steps& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The files are deleted before the window closes; the four exit rows below rely on this order.
    const Steps exitSteps = {{A::DeleteFirmwareFiles}, {A::CloseWindow}};
    struct Case {
        K kind;
        AlertAnswer answer;
        int page;
        Steps steps;
    };
    const AlertAnswer ok = AlertAnswer::Ok, cancel = AlertAnswer::Cancel;
    // The page matters as much as the kind. UnFindSpeaker with Ok searches again from page 6, adds
    // StartOver before ResetNetworkState on pages 9 and 13, and on pages 0 and 10 does no more
    // than clear the engine pause.
    const Case cases[] = {
        {K::UnFindSpeaker, ok, 6,
         with({{A::ClearEnginePause}, {A::ResetNetworkState}}, searchAgain)},
        {K::UnFindSpeaker, ok, 9,
         with({{A::ClearEnginePause}, {A::StartOver}, {A::ResetNetworkState}}, searchAgain)},
        {K::UnFindSpeaker, ok, 13,
         with({{A::ClearEnginePause}, {A::StartOver}, {A::ResetNetworkState}}, searchAgain)},
        {K::UnFindSpeaker, ok, 0, {{A::ClearEnginePause}}},
        {K::UnFindSpeaker, ok, 10, {{A::ClearEnginePause}}},
        {K::LeftSpeakerDisconnected, ok, 13,
         with({{A::ClearEnginePause}, {A::StartOver}}, searchAgain)},
        {K::UnFindSpeakerInNetwork,
         ok,
         6,
         {{A::ResetNetworkState}, {A::GoToPage, WizardPage::Guide1}}},
        {K::UnFindSpeakerInNetwork, cancel, 6, {}},
        {K::SpeakerChoice, ok, 3, {{A::ConfirmSelection}}},
        {K::SpeakerChoice, cancel, 3,
         with(with({{A::StartOver}, {A::ResetNetworkState}, {A::RefreshSubnet}}, searchAgain),
              {{A::ClearSelection}})},
        {K::RegionConflict,
         ok,
         8,
         {{A::FocusRegionPicker}, {A::ClearRegionWarning}, {A::ClearKeepCompact}}},
        {K::RegionConflict, cancel, 8, {{A::OpenRegionList}}},
        {K::WiFiConnectionLost,
         ok,
         11,
         {{A::StartAddressSweep},
          {A::SetAbortUpdate},
          {A::ResetShownProgress},
          {A::ClearPercentText},
          {A::GoToPage, WizardPage::IpSearch}}},
        {K::UpdateUnsuccessful, ok, 12, exitSteps},
        {K::UnableToReachServer,
         ok,
         7,
         {{A::ResetNetworkState}, {A::GoToPage, WizardPage::Guide1}}},
        {K::DataTransmissionFail, ok, 10, exitSteps},
        {K::SpeakerConnectionLost, ok, 11, exitSteps},
        {K::UpdateToolAvailable, ok, 7, exitSteps},
        // A Cancel where the kind has no such button does nothing.
        {K::UpdateToolAvailable, cancel, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "kind " << static_cast<int>(c.kind) << " page " << c.page);
        EXPECT_EQ(AlertFollowUp(c.kind, c.answer, PageNumbered(c.page)), c.steps);
    }
}

TEST(AlertDesk, OneAlertAtATimeAndDroppedAlertsStillTraced) {
    AlertDesk desk;
    EXPECT_TRUE(desk.TryOpen(K::UnFindSpeakerInNetwork));
    EXPECT_EQ(desk.alertShowing(), 1);
    EXPECT_EQ(desk.currentAlertKind(), 4);
    // A refused alert must leave the open one untouched, so the kind is still 4 afterwards.
    EXPECT_FALSE(desk.TryOpen(K::UnableToReachServer));  // dropped
    EXPECT_EQ(desk.currentAlertKind(), 4);
    desk.Trace(K::UnableToReachServer);  // its raiser still traces it
    desk.Close();
    desk.Trace(K::UnFindSpeakerInNetwork);
    desk.Trace(K::RegionConflict);  // no tag
    // Only Trace writes to the trail, in the order of its calls: the alert opened first comes
    // second here because it was traced later. RegionConflict has a null tag and adds neither a
    // name nor an arrow.
    EXPECT_EQ(desk.alertTrail(), "->UnableToReachServer->UnFindSpeakerInNetwork");
    EXPECT_EQ(desk.alertShowing(), 0);
    desk.Reset();
    EXPECT_EQ(desk.currentAlertKind(), 0);
    // Reset clears the current kind but keeps the trail, so the history of a run outlives it.
    EXPECT_EQ(desk.alertTrail(), "->UnableToReachServer->UnFindSpeakerInNetwork");
}

TEST(AlertDesk, TwoThreadsNeverOpenTwoAlerts) {
    for (int round = 0; round < 200; ++round) {
        // Each round needs a fresh desk, as one that already shows an alert would refuse both
        // threads. Many rounds give the two calls more chances to overlap.
        AlertDesk desk;
        std::atomic<int> opened{0};
        // TryOpen's bool counts as 0 or 1, so the sum is the number of alerts that got in.
        std::thread a([&] { opened += desk.TryOpen(K::UnFindSpeaker); });
        std::thread b([&] { opened += desk.TryOpen(K::RegionConflict); });
        a.join();
        b.join();
        // Exactly 1 rules out two winners and also none. It comes after both joins because a
        // failed ASSERT returns from the test, and destroying a thread that is still joinable ends
        // the program.
        ASSERT_EQ(opened.load(), 1);
    }
}

// --yes closes the run instead of pressing a right-hand button that starts the wizard over (back
// to the first guide page); the table's mark must say so on every page the alert is raised on.
TEST(AlertInfo, OkStartsOverWhereTheRightHandButtonGoesBackToTheGuide) {
    struct Raised {
        K kind;
        std::vector<int> pages;
    };
    // Pages are listed because the mark belongs to the kind while the steps depend on the page.
    // UnFindSpeaker on page 0, for instance, does not go back to the guide, so adding that page
    // would contradict its mark.
    const Raised raised[] = {
        {K::UnFindSpeaker, {6, 9, 12, 13}}, {K::LeftSpeakerDisconnected, {6, 12, 13}},
        {K::UnFindSpeakerInNetwork, {6}},   {K::SpeakerChoice, {6}},
        {K::RegionConflict, {8}},           {K::WiFiConnectionLost, {11}},
        {K::UpdateUnsuccessful, {12, 13}},  {K::UnableToReachServer, {7, 9}},
        {K::DataTransmissionFail, {10}},    {K::SpeakerConnectionLost, {20}},
        {K::UpdateToolAvailable, {7}},
    };
    // Both the action and the page must match. WiFiConnectionLost also has a GoToPage step, but to
    // IpSearch, so it does not count as starting over.
    const AlertStep backToTheGuide{A::GoToPage, WizardPage::Guide1};
    for (const Raised& r : raised) {
        for (const int number : r.pages) {
            const auto steps = AlertFollowUp(r.kind, AlertAnswer::Ok, PageNumbered(number));
            const bool startsOver =
                std::find(steps.begin(), steps.end(), backToTheGuide) != steps.end();
            EXPECT_EQ(AlertInfoOf(r.kind).okStartsOver, startsOver)
                << "kind " << static_cast<int>(r.kind) << " on page " << number;
        }
    }
}

}  // namespace
}  // namespace tarn
