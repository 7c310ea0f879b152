#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/clock.h"

namespace tarn {
namespace {

// A long pause must end as soon as its stop is set, whichever form the stop takes, and run its
// full length when nobody stops it.
TEST(ClockTest, SleepUnlessEndsWhenStoppedAndRunsOutOtherwise) {
    const Clock clock(1.0);
    StopFlag flag;
    std::atomic<bool> atomicStop{false};
    const auto begun = std::chrono::steady_clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        flag.Set();
        atomicStop.store(true);
    });
    EXPECT_FALSE(clock.SleepUnless(Clock::Millis(60000), flag));
    EXPECT_FALSE(clock.SleepUnless(Clock::Millis(60000), atomicStop));
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(30));
    EXPECT_TRUE(flag.IsSet());
    // Once set, a flag ends every later pause at once.
    EXPECT_FALSE(clock.SleepUnless(Clock::Millis(60000), flag));

    StopFlag idle;
    std::atomic<bool> idleAtomic{false};
    EXPECT_TRUE(clock.SleepUnless(Clock::Millis(20), idle));
    EXPECT_TRUE(clock.SleepUnless(Clock::Millis(20), idleAtomic));
}

}  // namespace
}  // namespace tarn
