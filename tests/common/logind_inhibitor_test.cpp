// The login manager's block lock against a stand-in on a private bus of the test's own: what is
// asked for, that the lock holds exactly from Acquire to Release or destruction, and that a
// missing or refusing login manager is told once and never stops the caller.
#include "common/logind_inhibitor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "tests/common/private_bus.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

class LogindInhibitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "dbus-daemon is not installed: no private bus can be started";
        bus_ = std::make_unique<testing::PrivateBus>(folder_.Path());
        ASSERT_TRUE(bus_->Ready()) << "the private bus did not start";
    }

    LogindInhibitor::Options OnPrivateBus() const {
        LogindInhibitor::Options options;
        options.busAddress = bus_->Address();
        options.callTimeoutMs = 2000;
        return options;
    }

    testing::TempFolder folder_;
    std::unique_ptr<testing::PrivateBus> bus_;
};

TEST_F(LogindInhibitorTest, AsksForABlockOnShutdownSleepAndIdleAndHoldsItUntilRelease) {
    testing::FakeLogin1 login(bus_->Address(), false);
    ASSERT_TRUE(login.Ok());
    LogindInhibitor inhibitor(OnPrivateBus());

    EXPECT_FALSE(inhibitor.Acquire());
    EXPECT_TRUE(inhibitor.Held());
    ASSERT_EQ(login.Calls().size(), 1u);
    const auto call = login.Calls()[0];
    EXPECT_EQ(call.what, "shutdown:sleep:idle");
    EXPECT_EQ(call.who, "tarn-update");
    EXPECT_EQ(call.why, "Updating speaker firmware");
    EXPECT_EQ(call.mode, "block");
    EXPECT_EQ(login.HeldLocks(1), 1);

    inhibitor.Release();
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_EQ(login.HeldLocks(0), 0);
}

TEST_F(LogindInhibitorTest, AcquireAndReleaseMayBeRepeated) {
    testing::FakeLogin1 login(bus_->Address(), false);
    ASSERT_TRUE(login.Ok());
    LogindInhibitor inhibitor(OnPrivateBus());

    inhibitor.Release();  // nothing held yet
    EXPECT_FALSE(inhibitor.Acquire());
    EXPECT_FALSE(inhibitor.Acquire());
    EXPECT_EQ(login.Calls().size(), 1u) << "a held lock is not asked for again";
    EXPECT_EQ(login.HeldLocks(1), 1);

    inhibitor.Release();
    inhibitor.Release();
    EXPECT_EQ(login.HeldLocks(0), 0);

    EXPECT_FALSE(inhibitor.Acquire());  // a later update takes a new lock
    EXPECT_EQ(login.Calls().size(), 2u);
    EXPECT_EQ(login.HeldLocks(1), 1);
}

TEST_F(LogindInhibitorTest, DestructionReleases) {
    testing::FakeLogin1 login(bus_->Address(), false);
    ASSERT_TRUE(login.Ok());
    {
        LogindInhibitor inhibitor(OnPrivateBus());
        inhibitor.Acquire();
        EXPECT_EQ(login.HeldLocks(1), 1);
    }
    EXPECT_EQ(login.HeldLocks(0), 0);
}

TEST_F(LogindInhibitorTest, TheLockIsNotHandedToChildProcesses) {
    testing::FakeLogin1 login(bus_->Address(), false);
    ASSERT_TRUE(login.Ok());
    LogindInhibitor inhibitor(OnPrivateBus());
    inhibitor.Acquire();
    // A child that outlives the release must not keep the computer awake.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    inhibitor.Release();
    EXPECT_EQ(login.HeldLocks(0), 0);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
}

TEST_F(LogindInhibitorTest, FailuresAreToldOnceAndLeaveNothingHeld) {
    struct Case {
        const char* name;
        bool loginManager;  // a stand-in that refuses runs on the bus
        const char* reasonPart;
    };
    const Case cases[] = {
        {"login manager refuses", true, "Permission denied"},
        {"no login manager on the bus", false, "org.freedesktop.login1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<testing::FakeLogin1> login;
        if (c.loginManager) {
            login = std::make_unique<testing::FakeLogin1>(bus_->Address(), true);
            ASSERT_TRUE(login->Ok());
        }
        LogindInhibitor inhibitor(OnPrivateBus());
        auto notice = inhibitor.Acquire();
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->find(c.reasonPart), std::string::npos) << *notice;
        EXPECT_FALSE(inhibitor.Held());
        EXPECT_FALSE(inhibitor.Acquire()) << "told once only";
        EXPECT_FALSE(inhibitor.Held());
        inhibitor.Release();
    }
}

TEST_F(LogindInhibitorTest, ConcurrentCallersLeaveOneConsistentLock) {
    testing::FakeLogin1 login(bus_->Address(), false);
    ASSERT_TRUE(login.Ok());
    LogindInhibitor inhibitor(OnPrivateBus());
    std::vector<std::thread> callers;
    callers.reserve(3);
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                if ((i + t) % 2 == 0)
                    inhibitor.Acquire();
                else
                    inhibitor.Release();
            }
        });
    for (auto& caller : callers) caller.join();
    inhibitor.Acquire();
    EXPECT_EQ(login.HeldLocks(1), 1) << "every earlier lock was let go";
    inhibitor.Release();
    EXPECT_EQ(login.HeldLocks(0), 0);
}

TEST(LogindInhibitorWithoutBus, AnUnreachableBusIsToldOnce) {
    testing::TempFolder folder;
    LogindInhibitor::Options options;
    options.busAddress = "unix:path=" + folder.File("no-bus-here");
    LogindInhibitor inhibitor(options);
    auto notice = inhibitor.Acquire();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("the system bus cannot be reached"), std::string::npos) << *notice;
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_FALSE(inhibitor.Acquire());
}

}  // namespace
}  // namespace tarn
