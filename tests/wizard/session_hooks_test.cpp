// The session's view in front of the front end's: the sleep lock held from the download to the
// last flashing page and let go on every other page and at Stop, against a login manager on a
// private bus; a lock that cannot be had told once, however many updates try.
#include "wizard/session_hooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/common/private_bus.h"
#include "tests/support/temp_folder.h"
#include "usb/update_engine.h"

namespace tarn {
namespace {

// Records what reaches the front end.
class NoticeView : public WizardView {
  public:
    void ShowPage(const PageContent&) override {}
    void SetBar(int) override {}
    void SetPercentText(const std::string&) override {}
    void SetBarVisible(bool) override {}
    void SetPercentVisible(bool) override {}
    void ShowStepStrip(int) override {}
    void ShowStatusList(const StatusListModel&) override {}
    void ShowVersionTable(const VersionTableModel&) override {}
    void ShowSpeakerTitle(const std::string&, const std::string&) override {}
    void SetSweepCounter(const std::string&) override {}
    void FocusRegionPicker() override {}
    void OpenRegionList() override {}
    void EnlargeRegionPicker() override {}
    AlertReply AskAlert(const AlertRequest&) override { return {}; }
    void OpenUrl(const std::string&) override {}
    void Close() override {}
    void ShowNotice(const ToolNotice& notice) override {
        std::lock_guard<std::mutex> lock(mutex_);
        notices_.push_back(notice);
    }
    std::vector<ToolNotice> Notices() {
        std::lock_guard<std::mutex> lock(mutex_);
        return notices_;
    }

  private:
    std::mutex mutex_;
    std::vector<ToolNotice> notices_;
};

void Show(SessionHooks& hooks, int page) {
    PageContent content;
    content.page = page;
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
    NoticeView view;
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
    NoticeView view;
    {
        SessionHooks hooks(view, engine, nullptr, lock, clock);
        for (int page : {9, 14, 9, 15}) {
            Show(hooks, page);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    const auto notices = view.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text.rfind("The computer may go to sleep during the update: ", 0), 0u);
    EXPECT_EQ(notices[0].line, "tarn-update: " + notices[0].text);
}

}  // namespace
}  // namespace tarn
