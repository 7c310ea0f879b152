// The window driven as in use: clicks on the GUI thread, page switches from a supervisor
// thread, an update clicked through to the end, and shutdown with an alert still open.
#include <QAbstractItemView>
#include <QTest>
#include <QTextBlock>
#include <thread>

#include "tests/ui/ui_fixture.h"

namespace tarn {
namespace {

TEST(WindowFlow, SupervisorPageSwitchesArriveInOrder) {
    WindowFixture f(false);
    std::thread supervisor([&] {
        using P = WizardPage;
        for (WizardPage page : {P::ReadJson, P::VersionCompare, P::Download, P::WifiUpgrade,
                                P::WifiReboot, P::MasterUpgrade})
            f.wizard().GoToPage(page);
    });
    supervisor.join();
    Settle();
    EXPECT_EQ(f.window().shownPage(), WizardPage::MasterUpgrade);
    const std::string trail = f.wizard().pageTrail();
    EXPECT_NE(trail.find("Page_read_json ->Page_version_compare ->Page_download ->Page_wifi_upgrade"
                         " ->Page_wifi_reboot ->Page_master_upgrade"),
              std::string::npos);
    EXPECT_EQ(f.Find(C::ProgressBar)->geometry(), f.Mapped({348, 344, 687, 349}));
}

TEST(WindowFlow, WholeUpdateClickedThrough) {
    WindowFixture f(false);
    MainWindow& w = f.window();
    for (int page = 0; page < 6; ++page) {
        ASSERT_EQ(w.shownPage(), static_cast<WizardPage>(page));
        QTest::mouseClick(w.nextButton, Qt::LeftButton);
        Settle();
    }
    EXPECT_EQ(w.shownPage(), WizardPage::Guide6);
    EXPECT_FALSE(w.nextButton->isVisible());
    // The supervisor found the speaker and read the manifest.
    std::thread([&] {
        f.wizard().updateMask.store(0x07);
        f.wizard().UpdateSpeakerTitle();
        f.wizard().GoToPage(WizardPage::ReadJson);
        f.wizard().GoToPage(WizardPage::VersionCompare);
    }).join();
    Settle();
    ASSERT_EQ(w.shownPage(), WizardPage::VersionCompare);
    ASSERT_TRUE(w.updateButton->isVisible());
    QTest::mouseClick(w.updateButton, Qt::LeftButton);
    Settle();
    EXPECT_EQ(w.shownPage(), WizardPage::Download);
    const auto calls = f.subsystems.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StartDownloadJob 7"), calls.end());
    std::thread([&] {
        using P = WizardPage;
        for (WizardPage page : {P::WifiUpgrade, P::WifiReboot, P::MasterUpgrade, P::LeftUpgrade}) {
            f.wizard().GoToPage(page);
            f.wizard().ShowProgress(500);
        }
        f.wizard().GoToPage(WizardPage::UpgradeComplete);
        f.wizard().GoToPage(WizardPage::UpgradeOver);
    }).join();
    Settle();
    ASSERT_EQ(w.shownPage(), WizardPage::UpgradeOver);
    EXPECT_EQ(w.Label(C::ResultHeading)->text().toStdString(), "Update completed!");
    ASSERT_TRUE(w.nextButton->isVisible());
    EXPECT_EQ(w.nextButton->text().toStdString(), "Finish");
    QTest::mouseClick(w.nextButton, Qt::LeftButton);
    Settle();
    EXPECT_FALSE(w.isVisible());
    const auto after = f.subsystems.Calls();
    EXPECT_NE(std::find(after.begin(), after.end(), "DeleteFirmwareFiles"), after.end());
}

TEST(WindowFlow, RegionWarningFromTheGuiThreadThenEnlargedPicker) {
    WindowFixture f(false);
    f.wizard().updateMask.store(0x07);
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x07);
    MainWindow& w = f.window();
    // The warning is modal on the GUI thread: answer it from a timer inside its loop.
    QTimer::singleShot(50, [&] {
        AlertDlg* alert = f.session->view.openAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->ok->text().toStdString(), "Continue");
        alert->done(1);
    });
    w.regionPicker->showPopup();
    Settle();
    EXPECT_EQ(f.wizard().regionWarning.load(), 0);
    EXPECT_EQ(f.wizard().keepCompact.load(), 0);
    EXPECT_EQ(w.regionPicker->placedRect(), f.Mapped({381, 407, 705, 500}));
    EXPECT_FALSE(w.backButton->isVisible());
    w.regionPicker->hidePopup();
    // No second warning now.
    w.regionPicker->showPopup();
    Settle();
    EXPECT_EQ(f.session->view.openAlert(), nullptr);
    w.regionPicker->hidePopup();
}

TEST(WindowFlow, ShutdownReleasesAWaitingAlert) {
    WindowFixture f(false);
    std::atomic<bool> done{false};
    std::thread supervisor([&] {
        f.wizard().RaiseAlert(AlertKind::UpdateUnsuccessful);
        done.store(true);
    });
    ASSERT_TRUE(PumpUntil([&] { return f.session->view.openAlert() != nullptr; }));
    f.session->view.Shutdown();
    supervisor.join();
    EXPECT_TRUE(done.load());
    // The released answer has no follow-up: the window is still there, nothing was deleted.
    const auto calls = f.subsystems.Calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "DeleteFirmwareFiles"), calls.end());
    // Later changes are dropped.
    f.session->view.ShowPage(PageContentFor(WizardPage::Guide3, 0));
    Settle();
    EXPECT_NE(f.window().shownPage(), WizardPage::Guide3);
}

}  // namespace
}  // namespace tarn

namespace tarn {
namespace {

TEST(WindowFlow, SearchAnimationKeepsItsPlaceFromPageSevenOn) {
    WindowFixture f(false);
    ShowPreviewPage(*f.session, WizardPage::Guide6, 0);
    EXPECT_EQ(f.Find(C::SearchAnimation)->geometry(), f.Mapped({260, 175, 800, 185}));
    ShowPreviewPage(*f.session, WizardPage::ReadJson, 0);
    ShowPreviewPage(*f.session, WizardPage::Guide6, 0);
    EXPECT_EQ(f.Find(C::SearchAnimation)->geometry(), f.Mapped({350, 175, 800, 185}));
    EXPECT_EQ(f.Find(C::SearchText)->geometry(), f.Mapped({260, 183, 800, 300}));
    // Back on page 6 returns to page 5 with its Next button.
    QTest::mouseClick(f.window().backButton, Qt::LeftButton);
    Settle();
    EXPECT_EQ(f.window().shownPage(), WizardPage::Guide5);
    EXPECT_TRUE(f.window().nextButton->isVisible());
}

TEST(WindowFlow, PickingAnotherRegionShowsItsWifiFirmware) {
    WindowFixture f(false);
    f.subsystems.regionCode.store(1);  // the speaker is an EU one
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x01);
    auto* picker = f.window().regionPicker;
    picker->setCurrentIndex(1);
    emit picker->activated(1);  // Taiwan: another region's Wi-Fi firmware
    Settle();
    EXPECT_EQ(f.wizard().updateMask.load(), 0x11);
    EXPECT_EQ(f.window().shownPage(), WizardPage::VersionCompare);
    EXPECT_EQ(f.window().panel->labels->document()->findBlockByNumber(4).text().toStdString(),
              "New version: 2.1.3");
    picker->setCurrentIndex(0);
    emit picker->activated(0);  // back to the speaker's own region: the mask is recomputed
    Settle();
    const auto calls = f.subsystems.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "EvaluateUpdates"), calls.end());
}

}  // namespace
}  // namespace tarn

namespace tarn {
namespace {

TEST(WindowFlow, RegionWarningCancelOpensTheListWithoutASecondWarning) {
    WindowFixture f(false);
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0);
    MainWindow& w = f.window();
    int warnings = 0;
    QTimer::singleShot(50, [&] {
        if (AlertDlg* alert = f.session->view.openAlert()) {
            ++warnings;
            alert->done(2);  // "Cancel"
        }
    });
    w.regionPicker->showPopup();
    Settle();
    PumpUntil([] { return false; }, 150);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(f.session->view.openAlert(), nullptr);
    EXPECT_EQ(f.wizard().regionWarning.load(), 1);  // armed for the next opening
    EXPECT_EQ(f.wizard().keepCompact.load(), 1);
    EXPECT_EQ(w.regionPicker->placedRect(), f.Mapped({380, 436, 705, 460}));
    EXPECT_TRUE(w.regionPicker->view()->isVisible());  // "Cancel" opened the list
    w.regionPicker->hidePopup();
}

}  // namespace
}  // namespace tarn

namespace tarn {
namespace {

// A close the wizard did not ask for, as the desktop's arrives (the real WM_DELETE_WINDOW is
// sent under Xvfb in window_close_test.cpp).
void CloseFromTheDesktop(MainWindow& w) {
    w.close();
    Settle();
}

TEST(WindowFlow, ACloseFromTheDesktopDuringTheUpdateAsksFirst) {
    WindowFixture f(false);
    MainWindow& w = f.window();
    std::thread([&] { f.wizard().GoToPage(WizardPage::MasterUpgrade); }).join();
    Settle();
    CloseFromTheDesktop(w);
    ASSERT_TRUE(w.isVisible());
    AlertDlg* question = w.closeQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->ok->text(), QStringLiteral("Go on"));
    EXPECT_EQ(question->cancel->text(), QStringLiteral("Close"));
    // The safe answer has the focus: Space there keeps the update going.
    EXPECT_EQ(question->focusWidget(), question->ok);
    // A second request while the question is open does not stack another one.
    CloseFromTheDesktop(w);
    EXPECT_EQ(w.closeQuestion(), question);
    QTest::keyClick(question->ok, Qt::Key_Space);
    Settle();
    EXPECT_EQ(w.closeQuestion(), nullptr);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(f.wizard().closeRequested.load(), 0);
    // Asked again and confirmed: the wizard closes as its close button does.
    CloseFromTheDesktop(w);
    ASSERT_NE(w.closeQuestion(), nullptr);
    QTest::mouseClick(w.closeQuestion()->cancel, Qt::LeftButton);
    Settle();
    EXPECT_EQ(f.wizard().closeRequested.load(), 1);
    EXPECT_FALSE(w.isVisible());
}

TEST(WindowFlow, TheCloseQuestionGoesWhenTheUpdateEnds) {
    WindowFixture f(false);
    MainWindow& w = f.window();
    std::thread([&] { f.wizard().GoToPage(WizardPage::IpSearch); }).join();
    Settle();
    CloseFromTheDesktop(w);
    ASSERT_NE(w.closeQuestion(), nullptr);
    std::thread([&] { f.wizard().GoToPage(WizardPage::UpgradeOver); }).join();
    Settle();
    EXPECT_EQ(w.closeQuestion(), nullptr);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(f.wizard().closeRequested.load(), 0);
}

// The busy bar of pages 6 and 7 changes frames only there: elsewhere its timer would wake the
// idle window 33 times a second for nothing.
TEST(WindowFlow, TheBusyBarAnimatesOnlyWhileShown) {
    WindowFixture f(false);
    MainWindow& w = f.window();
    using P = WizardPage;
    const std::pair<WizardPage, bool> steps[] = {{P::Guide0, false},  {P::Guide6, true},
                                                 {P::ReadJson, true}, {P::VersionCompare, false},
                                                 {P::Guide6, true},   {P::Download, false}};
    for (const auto& [page, animating] : steps) {
        std::thread([&, page = page] { f.wizard().GoToPage(page); }).join();
        Settle();
        EXPECT_EQ(w.searchAnimation->isVisible(), animating) << PageNumber(page);
        EXPECT_EQ(w.searchAnimation->animating(), animating) << PageNumber(page);
    }
}

TEST(WindowFlow, ACloseFromTheDesktopOutsideTheUpdateClosesAtOnce) {
    for (WizardPage page :
         {WizardPage::Guide0, WizardPage::VersionCompare, WizardPage::UpgradeOver}) {
        SCOPED_TRACE(PageNumber(page));
        WindowFixture f(false);
        MainWindow& w = f.window();
        std::thread([&] { f.wizard().GoToPage(page); }).join();
        Settle();
        CloseFromTheDesktop(w);
        EXPECT_EQ(w.closeQuestion(), nullptr);
        EXPECT_FALSE(w.isVisible());
    }
}

}  // namespace
}  // namespace tarn
