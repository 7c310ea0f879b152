// The window over the real session: the demo's simulated speaker pair, catalogue and network,
// an update clicked through to "Update completed!", and tarn-update itself on the offscreen
// platform.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "app/demo_world.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wizard_page_print.h"
#include "ui/notice_box.h"
#include "ui/window_wiring.h"
#include "wizard/session.h"
#include "wizard/single_instance.h"

namespace tarn {
namespace {

using testing::ReadFile;
using testing::TempFolder;

// Notices stand inside the window (or on their own without one), open or closed with it.
int NoticeBoxes() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == kNoticeBoxName) ++count;
        count += static_cast<int>(widget->findChildren<QWidget*>(kNoticeBoxName).size());
    }
    return count;
}

TEST(SessionWindow, DemoUpdateClickedThroughToTheEnd) {
    TempFolder folder;
    const Clock clock(40.0);
    Config config;
    DemoWorld world(DemoChoice{}, clock);
    ASSERT_FALSE(world.Start(config).has_value());
    SessionSetup setup;
    setup.config = config;
    setup.clock = &clock;
    setup.backend = world.backend();
    setup.facts = &world.facts();
    setup.workingFolder = folder.File("work");
    setup.settingsPath = folder.File("TarnWirelessTemp");
    setup.reportFolder = folder.Path();
    // No bus there: the update runs without the locks and says so once.
    setup.updateLock.login.busAddress = "unix:path=" + folder.File("no-bus");
    setup.updateLock.portal.busAddress = setup.updateLock.login.busAddress;
    WizardSession session(setup);
    const int boxesBefore = NoticeBoxes();
    {
        const AttachWizard attach = [&](WizardView& view) -> Wizard& {
            session.Open(view);
            return session.wizard();
        };
        WindowWiring shown(
            attach, [&](int index) { session.subsystems().SetSelectedSpeaker(index); },
            WindowOptions{1920, 1080}, session.lgIndex());
        shown.Open();
        MainWindow& w = shown.window;
        Wizard& wizard = shown.wizard;

        // A user who clicks the right-hand button once on each new page, as --yes does.
        std::optional<WizardPage> clickedOn;
        bool completed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
        int mostBoxes = 0;
        while (w.isVisible() && std::chrono::steady_clock::now() < deadline) {
            QTest::qWait(20);
            mostBoxes = std::max(mostBoxes, NoticeBoxes());
            const std::optional<WizardPage> page = w.shownPage();
            if (page != wizard.currentPage() || page == clickedOn) continue;
            if (wizard.alertsInProgress.load() > 0) continue;
            if (page <= WizardPage::Guide5) {
                QTest::mouseClick(w.nextButton, Qt::LeftButton);
            } else if (page == WizardPage::VersionCompare && w.updateButton->isVisible()) {
                QTest::mouseClick(w.updateButton, Qt::LeftButton);
            } else if (page == WizardPage::UpgradeOver) {
                completed = w.Label(ControlId::ResultHeading)->text() ==
                            QStringLiteral("Update completed!");
                QTest::mouseClick(w.nextButton, Qt::LeftButton);  // "Finish"
            } else {
                continue;
            }
            clickedOn = page;
        }
        EXPECT_TRUE(completed) << "ended on page " << wizard.currentPage() << ": "
                               << wizard.pageTrail();
        EXPECT_FALSE(w.isVisible());
        // The update lock's notice, once, taken down when the update ended.
        EXPECT_EQ(mostBoxes, boxesBefore + 1);
        EXPECT_EQ(NoticeBoxes(), boxesBefore);
        shown.view.Shutdown();
        const std::string report = session.Close();
        ASSERT_FALSE(report.empty());
        EXPECT_NE(ReadFile(report).find("->Page_upgrade_over"), std::string::npos);
    }
    CloseNoticeBoxes(nullptr);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == kNoticeBoxName) widget->close();
        CloseNoticeBoxes(widget);
    }
}

// Runs tarn-update on the offscreen platform with its folders inside `home`; the exit status
// (-1 when it did not exit) and what it printed.
std::pair<int, std::string> RunWindowedTool(const TempFolder& home, const std::string& arguments) {
    const std::string command =
        "env QT_QPA_PLATFORM=offscreen XDG_DATA_HOME=" + home.File("data") +
        " XDG_CACHE_HOME=" + home.File("cache") + " XDG_CONFIG_HOME=" + home.File("config") +
        " XDG_RUNTIME_DIR=" + home.File("run") + " XDG_STATE_HOME=" + home.File("state") +
        " " TARN_UPDATE_BINARY " " + arguments + " </dev/null >" + home.File("out.txt") + " 2>&1";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(home.File("out.txt"))};
}

TEST(SessionWindow, TarnUpdateDemoWithYesEndsWithStatusZero) {
    TempFolder home;
    const auto [status, output] = RunWindowedTool(home, "--demo --yes --time-scale 20");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(
        output.find("Report written to " + home.File("state") + "/tarn-update/TarnWirelessTemp"),
        std::string::npos)
        << output;
    EXPECT_EQ(output.find("runs in the terminal"), std::string::npos) << output;
}

TEST(SessionWindow, ASecondInstanceTellsSoInABoxAndEndsWithZero) {
    TempFolder home;
    std::filesystem::create_directories(home.File("run") + "/tarn-update");
    ASSERT_TRUE(HoldSingleInstanceLock(home.File("run") + "/tarn-update/instance.lock"));
    // --yes closes the box by itself; without it the box waits for its OK.
    const auto [status, output] = RunWindowedTool(home, "--demo --yes --time-scale 20");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find(kSecondInstanceMessage), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(home.File("data"))) << "no wizard ran";
}

}  // namespace
}  // namespace tarn
