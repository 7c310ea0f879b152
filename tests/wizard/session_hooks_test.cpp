// The session's view in front of the front end's, driven by pages and alerts as the wizard
// shows them, against a login manager and a desktop portal on private buses: both locks held
// from the download to the last page and let go at the end, when an alert ends the update, on
// every page before it and at Stop; a missing login manager told once however many updates
// try, a missing portal or bus never told and never in the update's way.
#include "wizard/session_hooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "tests/common/private_bus.h"
#include "tests/support/recording_view.h"
#include "tests/support/temp_folder.h"
#include "usb/update_engine.h"

namespace tarn {
namespace {

bool HaveDbusDaemon() {
    return std::system("command -v dbus-daemon >/dev/null 2>&1") == 0;
}

// A desktop's two buses, each private to the test: the system bus with a stand-in login
// manager, the session bus with a mock portal. Each part is there only when asked for; what is
// missing has an address where no bus listens.
class Desktop {
  public:
    struct Parts {
        bool systemBus = true;
        bool loginManager = true;
        bool sessionBus = true;
        bool portal = true;
    };

    Desktop(const std::string& python, Parts parts) {
        options_.login.busAddress = "unix:path=" + folder_.File("no-system-bus");
        options_.portal.busAddress = "unix:path=" + folder_.File("no-session-bus");
        if (parts.systemBus) {
            system_ = std::make_unique<testing::PrivateBus>(Folder("system"));
            options_.login.busAddress = system_->Address();
            if (parts.loginManager)
                login_ = std::make_unique<testing::FakeLogin1>(system_->Address(), false);
        }
        if (parts.sessionBus) {
            session_ = std::make_unique<testing::PrivateBus>(Folder("session"));
            options_.portal.busAddress = session_->Address();
            if (parts.portal)
                portal_ = std::make_unique<testing::MockPortal>(
                    python, TARN_PORTAL_MOCK, session_->Address(), folder_.Path());
        }
    }

    bool Ready() const {
        return (!system_ || system_->Ready()) && (!login_ || login_->Ok()) &&
               (!session_ || session_->Ready()) && (!portal_ || portal_->Ready());
    }
    const UpdateInhibitor::Options& Options() const { return options_; }
    testing::FakeLogin1& Login() { return *login_; }
    testing::MockPortal& Portal() { return *portal_; }

    // Requests the portal holds now.
    int PortalHeld() const {
        int held = 0;
        for (const auto& request : portal_->Requests()) held += request.state == "held";
        return held;
    }

  private:
    // Each bus in a folder of its own: its socket and configuration have fixed names.
    std::string Folder(const char* name) const {
        std::string path = folder_.File(name);
        std::filesystem::create_directories(path);
        return path;
    }

    testing::TempFolder folder_;
    UpdateInhibitor::Options options_;
    std::unique_ptr<testing::PrivateBus> system_;
    std::unique_ptr<testing::FakeLogin1> login_;
    std::unique_ptr<testing::PrivateBus> session_;
    std::unique_ptr<testing::MockPortal> portal_;
};

// The hooks in front of a recording view, with the locks `desktop` offers.
class Hooked {
  public:
    explicit Hooked(const UpdateInhibitor::Options& options)
        : lock(options), engine(nullptr, clock), hooks(view, engine, nullptr, lock, clock) {}

    // Shows `page` and waits until the hooks' thread has acted on it.
    void Show(int page) {
        PageContent content;
        content.page = PageNumbered(page);
        hooks.ShowPage(content);
        EXPECT_TRUE(WaitCaughtUp()) << "page " << page;
    }
    bool WaitCaughtUp() {
        return view.WaitFor([&] { return hooks.CaughtUp(); }, std::chrono::seconds(30));
    }

    UpdateInhibitor lock;
    const Clock clock;
    CUpdateEngine engine;
    testing::RecordingView view;
    SessionHooks hooks;
};

class SessionHooksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveDbusDaemon())
            GTEST_SKIP() << "dbus-daemon is not installed: no private bus can be started";
        python_ = testing::DbusMockPython();
        if (python_.empty()) GTEST_SKIP() << "python3-dbusmock is not installed";
        desktop_ = std::make_unique<Desktop>(python_, Desktop::Parts{});
        ASSERT_TRUE(desktop_->Ready()) << "the private buses or their services did not start";
    }

    std::string python_;
    std::unique_ptr<Desktop> desktop_;
};

TEST_F(SessionHooksTest, LocksFollowTheUpdatePages) {
    Hooked run(desktop_->Options());
    // Each step: the page shown, then how many locks the login manager and the portal hold.
    struct Step {
        int page;
        int held;
    };
    const Step steps[] = {
        {0, 0},  {6, 0},  {8, 0},                     // waiting for the speaker, the versions
        {9, 1},  {10, 1}, {11, 1}, {20, 1}, {11, 1},  // download, Wi-Fi, sweep after its reboot
        {12, 1}, {13, 1}, {14, 1},                    // master, slave, the finished list
        {15, 0},                                      // the last page: done
        {9, 1},  {8, 0},                              // another update, back to the versions
        {9, 1},  {1, 0},                              // another, then a restart
        {9, 1},                                       // held at Stop
    };
    for (const Step& step : steps) {
        run.Show(step.page);
        EXPECT_EQ(desktop_->Login().HeldLocks(step.held), step.held) << "after page " << step.page;
        EXPECT_EQ(desktop_->PortalHeld(), step.held) << "after page " << step.page;
        EXPECT_EQ(run.hooks.LockWanted(), step.held == 1) << "after page " << step.page;
    }
    run.hooks.Stop();
    EXPECT_EQ(desktop_->Login().HeldLocks(0), 0) << "Stop lets the lock go";
    EXPECT_FALSE(run.hooks.LockWanted());

    const auto calls = desktop_->Login().Calls();
    EXPECT_EQ(calls.size(), 4u) << "one request per update";
    for (const auto& call : calls) {
        EXPECT_EQ(call.what, "shutdown:sleep:idle");
        EXPECT_EQ(call.who, "tarn-update");
        EXPECT_EQ(call.why, "Updating speaker firmware");
        EXPECT_EQ(call.mode, "block");
    }
    const auto requests = desktop_->Portal().Requests();
    EXPECT_EQ(requests.size(), 4u) << "one request per update";
    for (const auto& request : requests) {
        EXPECT_EQ(request.flags, 1u | 4u | 8u);  // logout, suspend, idle
        EXPECT_EQ(request.reason, "Updating speaker firmware");
        EXPECT_EQ(request.state, "closed") << "each closed, none left to the connection's end";
    }
    EXPECT_TRUE(run.view.Notices().empty());
}

TEST_F(SessionHooksTest, AnAlertThatEndsTheUpdateLetsTheLocksGoWhileItIsOpen) {
    // Each alert as the supervisor raises it on its page, and the locks held while it is open.
    struct Case {
        AlertKind kind;
        int page;
        int heldWhileOpen;
    };
    const Case cases[] = {
        {AlertKind::UnableToReachServer, 9, 0},       // a download failed
        {AlertKind::DataTransmissionFail, 10, 0},     // the module's upload
        {AlertKind::SpeakerConnectionLost, 11, 0},    // the module not found again
        {AlertKind::UpdateUnsuccessful, 12, 0},       // a checksum failed
        {AlertKind::UnFindSpeaker, 13, 0},            // the master stopped answering
        {AlertKind::LeftSpeakerDisconnected, 13, 0},  // the slave went
        {AlertKind::WiFiConnectionLost, 11, 1},       // Retry goes on with the address sweep
    };
    Hooked run(desktop_->Options());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        run.Show(9);
        run.Show(c.page);
        ASSERT_EQ(desktop_->PortalHeld(), 1);
        int loginHeld = -1, portalHeld = -1;
        run.view.OnAlert([&](const AlertRequest&) {
            // Still inside the front end's AskAlert: the alert is open.
            EXPECT_TRUE(run.WaitCaughtUp());
            loginHeld = desktop_->Login().HeldLocks(c.heldWhileOpen);
            portalHeld = desktop_->PortalHeld();
        });
        AlertRequest alert;
        alert.kind = c.kind;
        run.hooks.AskAlert(alert);
        EXPECT_EQ(loginHeld, c.heldWhileOpen);
        EXPECT_EQ(portalHeld, c.heldWhileOpen);
        // The follow-up: back to the guide pages (or the tool closes, as Stop shows).
        run.Show(1);
        EXPECT_EQ(desktop_->Login().HeldLocks(0), 0);
        EXPECT_EQ(desktop_->PortalHeld(), 0);
    }
    EXPECT_EQ(run.view.AlertCount(), std::size(cases)) << "every alert reaches the front end";
    run.Show(9);  // the next update takes the locks again
    EXPECT_EQ(desktop_->Login().HeldLocks(1), 1);
    EXPECT_EQ(desktop_->PortalHeld(), 1);
}

TEST(SessionHooks, MissingServicesNeverStopTheUpdateAndOnlyTheLoginManagerIsTold) {
    if (!HaveDbusDaemon())
        GTEST_SKIP() << "dbus-daemon is not installed: no private bus can be started";
    const std::string python = testing::DbusMockPython();
    struct Case {
        const char* name;
        Desktop::Parts parts;
        int notices;  // over two updates
    };
    const Case cases[] = {
        {"no bus at all", {false, false, false, false}, 1},
        {"no session bus", {true, true, false, false}, 0},
        {"a session bus without a portal", {true, true, true, false}, 0},
        {"no login manager", {true, false, true, true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.parts.portal && python.empty()) {
            std::cout << "skipped \"" << c.name << "\": python3-dbusmock is not installed\n";
            continue;
        }
        Desktop desktop(python, c.parts);
        ASSERT_TRUE(desktop.Ready());
        std::vector<ToolNotice> notices;
        std::vector<std::string> withdrawn;
        {
            Hooked run(desktop.Options());
            // Each page taken in before the next shows, so the second update asks again.
            for (int page : {9, 15, 9, 15}) run.Show(page);
            EXPECT_EQ(run.view.PageNumbers(), (std::vector<int>{9, 15, 9, 15}));
            notices = run.view.Notices();
            withdrawn = run.view.WithdrawnNotices();
        }
        // Each update's end takes the notice down: it no longer holds once the flash is over.
        EXPECT_EQ(withdrawn, std::vector<std::string>(2, kUpdateLockNotice));
        ASSERT_EQ(notices.size(), static_cast<std::size_t>(c.notices));
        for (const ToolNotice& notice : notices) {
            EXPECT_EQ(notice.id, kUpdateLockNotice);
            EXPECT_EQ(notice.text.rfind("The computer may go to sleep or shut down during the "
                                        "update. Keep it awake",
                                        0),
                      0u);
            EXPECT_EQ(notice.text.find('('), std::string::npos) << "no technical detail";
            EXPECT_EQ(notice.line, "tarn-update: " + notice.text);
        }
    }
}

}  // namespace
}  // namespace tarn
