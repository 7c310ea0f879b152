// The session's view in front of the front end's: the sleep lock held from the download to the
// last flashing page and let go on every other page and at Stop, against a login manager on a
// private bus; a lock that cannot be had told once, however many updates try.
#include "wizard/session_hooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "tests/common/private_bus.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_folder.h"
#include "usb/update_engine.h"

namespace tarn {
namespace {

void Show(SessionHooks& hooks, int page) {
    PageContent content;
    content.page = PageNumbered(page);
    hooks.ShowPage(content);
}

TEST(SessionHooks, SleepLockFollowsTheUpdatePages) {
    if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "dbus-daemon is not installed: no private bus can be started";
    testing::TempFolder folder;
    testing::PrivateBus bus(folder.Path());
    ASSERT_TRUE(bus.Ready());
    testing::FakeLogin1 login(bus.Address(), false);
    ASSERT_TRUE(login.Ok());
    SleepInhibitor::Options options;
    options.busAddress = bus.Address();
    SleepInhibitor lock(options);
    const Clock clock;
    CUpdateEngine engine(nullptr, clock);
    testing::RecordingView view;
    SessionHooks hooks(view, engine, nullptr, lock, clock);

    // Each step: the page shown, then how many locks the login manager should see held.
    struct Step {
        int page;
        int held;
    };
    const Step steps[] = {
        {0, 0},  {6, 0},  {8, 0},   // waiting for the speaker, the version table
        {9, 1},  {10, 1}, {13, 1},  // download to the last flashing page
        {14, 0},                    // flashing done
        {9, 1},  {8, 0},            // another update, then back to the version table
        {9, 1},  {1, 0},            // another, then a restart after an alert
        {9, 1},                     // held at Stop
    };
    for (const Step& step : steps) {
        Show(hooks, step.page);
        EXPECT_TRUE(view.WaitFor([&] { return hooks.PageActedOn() == PageNumbered(step.page); },
                                 std::chrono::seconds(30)))
            << "page " << step.page;
        EXPECT_EQ(login.HeldLocks(step.held), step.held) << "after page " << step.page;
    }
    hooks.Stop();
    EXPECT_EQ(login.HeldLocks(0), 0) << "Stop lets the lock go";
    EXPECT_EQ(login.Calls().size(), 4u) << "one request per update";
    EXPECT_TRUE(view.Notices().empty());
}

TEST(SessionHooks, ALockThatCannotBeHadIsToldOnce) {
    testing::TempFolder folder;
    SleepInhibitor::Options options;
    options.busAddress = "unix:path=" + folder.File("no-bus-here");
    SleepInhibitor lock(options);
    const Clock clock;
    CUpdateEngine engine(nullptr, clock);
    testing::RecordingView view;
    {
        SessionHooks hooks(view, engine, nullptr, lock, clock);
        // Each page is taken in before the next shows, so the lock is asked for again by
        // the second update.
        for (int page : {9, 14, 9, 15}) {
            Show(hooks, page);
            EXPECT_TRUE(view.WaitFor([&] { return hooks.PageActedOn() == PageNumbered(page); },
                                     std::chrono::seconds(30)))
                << "page " << page;
        }
    }
    const auto notices = view.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text.rfind("The computer may go to sleep during the update: ", 0), 0u);
    EXPECT_EQ(notices[0].line, "tarn-update: " + notices[0].text);
}

}  // namespace
}  // namespace tarn
