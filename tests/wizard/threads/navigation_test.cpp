/*
 * Drives a Wizard through its buttons, page switches and alerts, and checks what it showed and
 * what it asked of the rest of the program. RecordingSubsystems stands in for the engine,
 * downloader and network and logs requests as text; RecordingView stands in for the window and
 * gives the answers queued for alerts. A test opens the wizard, jumps to a page with a chosen
 * update mask, acts, then reads the page, the trails, the countdowns and the logged calls. Two
 * tests add a second thread, as the wizard is also driven from a supervisor thread.
 */
#include "wizard/wizard.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "tests/support/recording_view.h"

namespace tarn {
namespace {

// Records what the wizard asks of the other subsystems, in order.
class RecordingSubsystems : public UpdateSubsystems {
  public:
    // Never cleared within a test, so each expected count is the total since the fixture was
    // built, calls made by Open included.
    std::vector<std::string> calls;
    std::mutex mutex;
    bool connected = false;
    bool busy = false;
    int regionCode = 1;
    // Canned result of ApplyRegionChoice. A test that finds it in updateMask knows the wizard
    // stored what the subsystem returned.
    int regionChoiceResult = 0x09;
    // The gap at index 2 is deliberate: it separates the names the speaker choice offers (0 and 1)
    // from "Attic" at 3, which it must not offer.
    std::array<std::string, 6> names{"Kitchen", "Hall", "", "Attic", "", ""};

    // Takes the lock because the wizard may call in from the test's thread and from a second one
    // at once.
    void Note(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    // Compares whole strings, so an argument is part of the match: "Download 5" does not count a
    // "Download 0".
    int Count(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    bool UsbConnected() override { return connected; }
    void QueueQueryVersions() override { Note("QueryVersions"); }
    void QueueQuerySlave() override { Note("QuerySlave"); }
    void EngineReset() override { Note("EngineReset"); }
    void SetEngineActive(bool active) override { Note(active ? "Active" : "Inactive"); }
    void ClearEnginePause() override { Note("ClearPause"); }
    void ClearAllowFinish() override { Note("ClearAllowFinish"); }
    void StopUsbCommands() override { Note("StopUsb"); }
    void HandFirmwarePaths() override { Note("HandPaths"); }
    bool DownloaderBusy() override { return busy; }
    void ClearDownloadSucceeded() override { Note("ClearSucceeded"); }
    void StartDownloadJob(int mask) override { Note("Download " + std::to_string(mask)); }
    void ResetDownloadState() override { Note("ResetDownload"); }
    void DeleteFirmwareFiles() override { Note("DeleteFiles"); }
    void ResetNetworkState() override { Note("ResetNetwork"); }
    void RequestSubnetRefresh() override { Note("RefreshSubnet"); }
    void SetSelectedSpeaker(int index) override { Note("Select " + std::to_string(index)); }
    void SetSelectionConfirmed(bool c) override { Note(c ? "Confirmed" : "Unconfirmed"); }
    std::array<std::string, 6> SpeakerNames() override { return names; }
    int SelectedRegionCode() override { return regionCode; }
    void StartAddressSweep() override { Note("Sweep"); }
    void SetAbortUpdate() override { Note("Abort"); }
    // Ignores its three arguments, so these tests check only when the choice is applied and where
    // its result goes.
    int ApplyRegionChoice(int, int, int) override { return regionChoiceResult; }
    void StartSupervisor() override { Note("StartSupervisor"); }
    // Only logs the request and leaves the mask alone; a test sees a recomputation by the count,
    // not by a new mask.
    void EvaluateUpdates() override { Note("Evaluate"); }
    PanelFacts Panel() override {
        PanelFacts facts;
        facts.speakerName = "Kitchen";
        return facts;
    }
};

class WizardTest : public ::testing::Test {
  protected:
    Config config;
    RecordingSubsystems subsystems;
    testing::RecordingView view;
    // Declared last because it is built from references to the three members above; it is also
    // destroyed first, while they still exist.
    Wizard wizard{config, subsystems, view};

    // Queues the reply to a coming alert. It must run before the action that raises the alert,
    // since the tests check the follow-up as soon as that action returns.
    void Answer(AlertAnswer answer, std::optional<int> speaker = std::nullopt) {
        view.AnswerNext({answer, speaker});
    }
    // Puts the wizard straight on a page. The mask is stored first so that the page is entered
    // with it; leaving it out sets the mask to 0 and does not keep the earlier one.
    void At(WizardPage page, int mask = 0) {
        wizard.updateMask.store(mask);
        wizard.GoToPage(page);
    }
};

TEST_F(WizardTest, OpensOnPage0AndNextGivesTheSearchItsTime) {
    wizard.Open();
    EXPECT_EQ(wizard.currentPage(), WizardPage::Guide0);
    // The trail is compared to the character: page 1 is traced before page 0, with two spaces
    // between their tags.
    EXPECT_EQ(wizard.pageTrail(), " ->Page_guide_1  ->Page_guide_0");
    EXPECT_EQ(subsystems.Count("StartSupervisor"), 1);
    EXPECT_EQ(wizard.regionWarning.load(), 1);

    wizard.OnNext();
    EXPECT_EQ(wizard.currentPage(), WizardPage::Guide1);
    EXPECT_EQ(wizard.pageTrail(), " ->Page_guide_1  ->Page_guide_0 ->Page_guide_1");
    EXPECT_EQ(wizard.stepCountdown.load(), 10);
    EXPECT_EQ(wizard.guideCountdown.load(), 60);
    EXPECT_EQ(subsystems.Count("QueryVersions"), 1);  // the link was not connected

    // Five presses lead from page 1 to page 6; the loop variable only counts them.
    for (int page = 2; page <= 6; ++page) wizard.OnNext();
    EXPECT_EQ(wizard.currentPage(), WizardPage::Guide6);
    wizard.OnNext();  // hidden on page 6: nothing happens
    EXPECT_EQ(wizard.currentPage(), WizardPage::Guide6);
    wizard.OnBack();
    EXPECT_EQ(wizard.currentPage(), WizardPage::Guide5);
    // Still 1 after all the moves: paging back and forth must not start a second supervisor.
    EXPECT_EQ(subsystems.Count("StartSupervisor"), 1);
}

TEST_F(WizardTest, Page8WithoutUpdatesStartsOverOrFinishes) {
    wizard.Open();
    At(WizardPage::VersionCompare, 0);
    wizard.OnBack();  // "Update another speaker"
    EXPECT_EQ(wizard.currentPage(), WizardPage::Guide1);
    const std::string trail = wizard.pageTrail();
    // One tag " ->Page_guide_1" has 15 characters, so the last 30 are exactly two of them:
    // starting over traces page 1 twice.
    EXPECT_EQ(trail.substr(trail.size() - 30), " ->Page_guide_1 ->Page_guide_1");
    // The counts run from Open, so this also shows that opening the wizard does not itself make
    // these four resets.
    for (const char* call : {"EngineReset", "ResetDownload", "ResetNetwork", "RefreshSubnet"})
        EXPECT_EQ(subsystems.Count(call), 1) << call;
    EXPECT_EQ(wizard.keepCompact.load(), 1);

    // Back has left page 8, so the page is set again before its other button is tried.
    At(WizardPage::VersionCompare, 0);
    wizard.OnNext();  // "Finish"
    EXPECT_EQ(subsystems.Count("DeleteFiles"), 1);
    EXPECT_TRUE(view.Closed());
}

TEST_F(WizardTest, UpdateStartsTheDownloadAndShowsPage9) {
    wizard.Open();
    At(WizardPage::VersionCompare,
       0);  // "Already up to date": the button is hidden, pressing it does nothing
    wizard.OnUpdate();
    EXPECT_EQ(wizard.currentPage(), WizardPage::VersionCompare);
    EXPECT_EQ(subsystems.Count("Download 0"), 0);

    At(WizardPage::VersionCompare, 0x05);
    wizard.OnUpdate();
    EXPECT_EQ(wizard.currentPage(), WizardPage::Download);
    EXPECT_EQ(subsystems.Count("HandPaths"), 1);
    // The recorder writes the mask in decimal: 0x05 becomes "Download 5", which shows the mask
    // reached the job unchanged.
    EXPECT_EQ(subsystems.Count("Download 5"), 1);
    EXPECT_EQ(view.LastPercent(), "0%");
    // "Downloading firmware" is 20 characters long; only this start of the status text is checked.
    EXPECT_EQ(view.LastStatusList().text.substr(0, 20), "Downloading firmware");

    // The first press moved on to page 9, where this button would not be tested, so page 8 is
    // entered again. The count below stays at the 1 of the first job.
    At(WizardPage::VersionCompare, 0x05);
    subsystems.busy = true;  // a job runs already: it is not started twice
    wizard.OnUpdate();
    EXPECT_EQ(subsystems.Count("Download 5"), 1);

    At(WizardPage::WifiUpgrade, 0x05);
    EXPECT_EQ(subsystems.Count("Inactive"), 1);  // no USB traffic while Wi-Fi updates
    At(WizardPage::UpgradeComplete, 0x05);
    EXPECT_FALSE(view.BarVisible());
    EXPECT_FALSE(view.PercentVisible());
}

TEST_F(WizardTest, RegionWarningOnceAfterContinueAndAgainAfterCancel) {
    wizard.Open();
    At(WizardPage::VersionCompare, 0x01);
    // With Cancel the list is still opened once, but the warning stays armed (regionWarning 1) and
    // the picker is not enlarged.
    Answer(AlertAnswer::Cancel);
    wizard.OnRegionDropDown();
    EXPECT_EQ(view.AlertCount(), 1u);
    EXPECT_EQ(view.NoteCount("OpenRegionList"), 1);
    EXPECT_EQ(wizard.regionWarning.load(), 1);
    EXPECT_EQ(view.NoteCount("EnlargeRegionPicker"), 0);

    // Only "Continue" disarms the warning. The alert count goes from 1 to 2 here and stays at 2 on
    // the third press, for which no answer is queued.
    Answer(AlertAnswer::Ok);  // "Continue"
    wizard.OnRegionDropDown();
    EXPECT_EQ(view.AlertCount(), 2u);
    EXPECT_EQ(view.Alerts()[1].request.okLabel, "Continue");
    EXPECT_EQ(wizard.regionWarning.load(), 0);
    EXPECT_EQ(view.NoteCount("EnlargeRegionPicker"), 1);

    wizard.OnRegionDropDown();
    EXPECT_EQ(view.AlertCount(), 2u);
    EXPECT_EQ(wizard.alerts().alertTrail(), "");  // kind 6 has no tag
}

TEST_F(WizardTest, RegionChangeRecomputesOrAppliesTheChoice) {
    wizard.Open();
    At(WizardPage::VersionCompare, 0x01);
    // Code 1 goes with picker entry 0. Choosing that entry recomputes the updates, while entry 2
    // differs from it and takes the mask from ApplyRegionChoice.
    subsystems.regionCode = 1;
    wizard.OnRegionChange(0);  // the speaker's own region
    EXPECT_EQ(subsystems.Count("Evaluate"), 1);
    wizard.OnRegionChange(2);  // another region
    EXPECT_EQ(wizard.pickerIndex.load(), 2);
    EXPECT_EQ(wizard.updateMask.load(), 0x09);
    subsystems.regionCode = 5;  // unknown code: recomputed
    wizard.OnRegionChange(1);
    EXPECT_EQ(subsystems.Count("Evaluate"), 2);
    EXPECT_EQ(wizard.currentPage(), WizardPage::VersionCompare);
}

TEST_F(WizardTest, AlertsCarryTheirFollowUpsAndTraceTheirTags) {
    wizard.Open();
    At(WizardPage::Download, 0x03);
    Answer(AlertAnswer::Ok);
    wizard.RaiseAlert(AlertKind::UnFindSpeaker, BulletStyle::MiddleDot);
    ASSERT_EQ(view.AlertCount(), 1u);
    EXPECT_EQ(view.Alerts()[0].request.code, 101);
    EXPECT_NE(view.Alerts()[0].request.text.find("\u00b7 Speaker is on"), std::string::npos);
    EXPECT_EQ(wizard.currentPage(), WizardPage::Guide1);
    EXPECT_EQ(subsystems.Count("StopUsb"), 1);
    EXPECT_EQ(subsystems.Count("EngineReset"), 1);
    EXPECT_EQ(wizard.alerts().alertTrail(), "->UnFindSpeaker");
    EXPECT_EQ(wizard.alerts().alertShowing(), 0);
    EXPECT_EQ(wizard.ReportWindowState().currentAlertKind, 0);  // BeginWizard cleared it

    At(WizardPage::WifiReboot, 0x04);
    Answer(AlertAnswer::Ok);
    wizard.RaiseAlert(AlertKind::WiFiConnectionLost);
    EXPECT_EQ(wizard.currentPage(), WizardPage::IpSearch);
    EXPECT_EQ(view.LastPercent(), "");
    EXPECT_EQ(subsystems.Count("Sweep"), 1);
    ASSERT_EQ(view.Alerts().back().request.links.size(), 1u);
    EXPECT_EQ(view.Alerts().back().request.links[0].url, config.productPage);
    // Unlike the first alert, this one leads to the address search without a restart, so its kind
    // stays in the report.
    EXPECT_EQ(wizard.ReportWindowState().currentAlertKind, 7);

    Answer(AlertAnswer::Ok);
    wizard.RaiseAlert(AlertKind::UpdateToolAvailable);
    EXPECT_TRUE(view.Closed());
    // The trail keeps growing across alerts; the restart after the first one cleared the current
    // kind but not the trail.
    EXPECT_EQ(wizard.alerts().alertTrail(),
              "->UnFindSpeaker->WiFiConnectionLost->UpdateToolAvailable");
}

TEST_F(WizardTest, SpeakerChoiceListsNamesAndTakesThePick) {
    wizard.Open();
    Answer(AlertAnswer::Ok, 1);
    wizard.RaiseAlert(AlertKind::SpeakerChoice);
    ASSERT_EQ(view.AlertCount(), 1u);
    EXPECT_EQ(view.Alerts()[0].request.speakerNames, (std::vector<std::string>{"Kitchen", "Hall"}));
    EXPECT_EQ(view.Alerts()[0].request.cancelLabel, "Restart Update");
    EXPECT_EQ(subsystems.Count("Select 1"), 1);
    EXPECT_EQ(subsystems.Count("Confirmed"), 1);

    // An answer outside the offered list selects nothing, yet it still counts as a confirmation:
    // "Confirmed" rises to 2 while "Select 3" stays at 0.
    Answer(AlertAnswer::Ok, 3);  // "Attic" stands after an empty entry: not in the list
    wizard.RaiseAlert(AlertKind::SpeakerChoice);
    EXPECT_EQ(subsystems.Count("Select 3"), 0);
    EXPECT_EQ(subsystems.Count("Confirmed"), 2);

    Answer(AlertAnswer::Cancel);
    wizard.RaiseAlert(AlertKind::SpeakerChoice);
    EXPECT_EQ(subsystems.Count("Unconfirmed"), 1);
    EXPECT_EQ(wizard.currentPage(), WizardPage::Guide1);
    // The tag traced for SpeakerChoice is "WiFiNum", once per raise, whether it was answered with
    // Ok or Cancel.
    EXPECT_EQ(wizard.alerts().alertTrail(), "->WiFiNum->WiFiNum->WiFiNum");
}

TEST_F(WizardTest, AlertRaisedWhileAnotherIsOpenIsDroppedButTraced) {
    wizard.Open();
    At(WizardPage::Guide6);
    // Keeps the first alert open on the second thread until ReleaseAlerts, so that the next one
    // surely meets an open alert.
    view.HoldAlerts();
    Answer(AlertAnswer::Cancel);  // "Retry" of alert 201
    std::thread supervisor([&] { wizard.RaiseAlert(AlertKind::UnFindSpeakerInNetwork); });
    // EXPECT and not ASSERT: an early return would destroy a thread that is still joinable, which
    // ends the whole process.
    EXPECT_TRUE(view.WaitFor([&] { return view.AlertWaiting(); }, std::chrono::seconds(30)));
    // Must return without waiting. If it blocked on the open alert, this thread would never reach
    // ReleaseAlerts and the test would hang.
    wizard.RaiseAlert(AlertKind::UnableToReachServer);  // dropped at once
    view.ReleaseAlerts();
    supervisor.join();
    EXPECT_EQ(view.AlertCount(), 1u);
    EXPECT_EQ(wizard.currentPage(), WizardPage::Guide6);
    // The dropped alert stands first although it was raised second: it is traced at once, the
    // shown one only after it was released.
    EXPECT_EQ(wizard.alerts().alertTrail(), "->UnableToReachServer->UnFindSpeakerInNetwork");
    EXPECT_EQ(wizard.ReportWindowState().currentAlertKind, 4);
}

TEST_F(WizardTest, TimersLowerTheCountdownsToTheirFloors) {
    wizard.stepCountdown.store(2);
    wizard.guideCountdown.store(1);
    // Three ticks against starts of 2 and 1: the step countdown goes 1, 0, 0 and the guide
    // countdown 0, 0, 0.
    for (int tick = 0; tick < 3; ++tick) {
        wizard.LowerStepCountdown();
        wizard.LowerGuideCountdown();
    }
    EXPECT_EQ(wizard.stepCountdown.load(), 0);
    EXPECT_EQ(wizard.guideCountdown.load(), 0);
    // Only 0 stops the guide countdown. A negative value is not pulled back to 0 but goes on
    // falling, here from -2 to -3.
    wizard.guideCountdown.store(-2);  // lowered while not 0
    wizard.LowerGuideCountdown();
    EXPECT_EQ(wizard.guideCountdown.load(), -3);
}

TEST_F(WizardTest, PageSwitchesFromTwoThreadsKeepTheirOrderInTheTrail) {
    wizard.Open();
    // Pages shown by Open are skipped below, because the expected trail already starts with their
    // tags.
    const std::size_t before = view.PageCount();
    std::thread supervisor([&] {
        // The two threads use different pages, so a tag out of step with the view shows up in the
        // final text.
        for (int i = 0; i < 200; ++i)
            wizard.GoToPage(i % 2 ? WizardPage::MasterUpgrade : WizardPage::LeftUpgrade);
    });
    for (int i = 0; i < 200; ++i) wizard.GoToPage(i % 2 ? WizardPage::Guide2 : WizardPage::Guide3);
    supervisor.join();

    // Every switch left one tag, in the order the view saw the pages.
    std::string expected = " ->Page_guide_1  ->Page_guide_0";
    // Read after the join, so the list is complete. The interleaving differs from run to run; the
    // trail is therefore rebuilt from the order the view saw. It matches only if tracing a page
    // and showing it cannot be split by the other thread's switch.
    const std::vector<int> pages = view.PageNumbers();
    for (std::size_t i = before; i < pages.size(); ++i) expected += PageTag(PageNumbered(pages[i]));
    EXPECT_EQ(pages.size() - before, 400u);
    EXPECT_EQ(wizard.pageTrail(), expected);
}

}  // namespace
}  // namespace tarn
