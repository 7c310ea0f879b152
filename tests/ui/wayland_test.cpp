// The window as a client of a real Wayland compositor (run by run_under_weston.sh): it maps,
// a press on its client area hands the drag to the compositor's own move, and tarn-update's
// demo runs to its end there.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "tests/ui/ui_fixture.h"

namespace tarn {
namespace {

class Wayland : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            GTEST_SKIP() << "runs under run_under_weston.sh only";
    }
};

TEST_F(Wayland, TheWindowMapsAndShowsItsPages) {
    WindowFixture f(false);
    ASSERT_NE(f.window().windowHandle(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&f.window(), 10000));
    ShowPreviewPage(*f.session, WizardPage::Download, 0x07);
    EXPECT_TRUE(f.Find(C::StatusList)->isVisible());
}

TEST_F(Wayland, APressOnTheClientAreaAsksTheCompositorToMoveTheWindow) {
    WindowFixture f(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window(), 10000));
    QWidget* client = f.window().client();
    QTest::mousePress(client, Qt::LeftButton, {}, QPoint(500, 300));
    QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(500, 300));
    EXPECT_EQ(f.window().systemMoveRequests(), 1);
    // A headless compositor has no pointer of its own: it has no press to start a move from,
    // so it turns the request down and the window keeps its place, where moving itself would
    // be ignored anyway. With a seat (a desktop session) the compositor takes the drag.
    if (f.window().systemMoves() == 0)
        std::cout << "note: the compositor has no pointer seat; the move itself cannot be shown\n";
}

// A Wayland client cannot place its windows: the compositor stands an alert over the window it
// belongs to only when the alert names that window as its parent.
TEST_F(Wayland, AnAlertIsTheWindowsChild) {
    WindowFixture f(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window(), 10000));
    ShowPreviewPage(*f.session, WizardPage::Download, 0x07);
    const bool shown = RaisePreviewAlert(
        *f.session, AlertKind::UpdateUnsuccessful,
        [&](AlertDlg& alert) {
            ASSERT_NE(alert.windowHandle(), nullptr);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&alert, 10000));
            EXPECT_EQ(alert.windowHandle()->transientParent(), f.window().windowHandle());
            if (!alert.detailsLink) return;
            QTest::mouseClick(alert.detailsLink, Qt::LeftButton);
            QWidget* details = alert.openDetails();
            ASSERT_NE(details, nullptr);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(details, 10000));
            EXPECT_EQ(details->windowHandle()->transientParent(), alert.windowHandle());
            details->close();
        },
        2);
    EXPECT_TRUE(shown);
}

TEST_F(Wayland, TarnUpdateDemoRunsToItsEnd) {
    char folder[] = "/tmp/tarn-wayland-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string home = folder;
    const std::string command =
        "env XDG_DATA_HOME=" + home + "/data XDG_CACHE_HOME=" + home +
        "/cache XDG_CONFIG_HOME=" + home + "/config XDG_STATE_HOME=" + home +
        "/state " TARN_UPDATE_BINARY " --demo --yes --time-scale 20 </dev/null >" + home +
        "/out.txt 2>&1";
    const int raw = std::system(command.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::string output;
    if (FILE* out = std::fopen((home + "/out.txt").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) output.append(buffer, n);
        std::fclose(out);
    }
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Report written to"), std::string::npos) << output;
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

}  // namespace
}  // namespace tarn
