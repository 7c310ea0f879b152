// The time limit of HID writes: a report that goes out late is never sent twice.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "usb/timed_writer.h"

namespace tarn {
namespace {

// A device write that blocks while `held` is set, and records what reached the device.
struct FakeDevice {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool entered = false;
    std::vector<std::vector<std::uint8_t>> written;

    int Write(const std::uint8_t* data, std::size_t length) {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
        written.emplace_back(data, data + length);
        return static_cast<int>(length);
    }
    void Hold(bool on) {
        std::lock_guard<std::mutex> guard(mutex);
        held = on;
        changed.notify_all();
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> guard(mutex);
        return written.size();
    }
};

const std::vector<std::uint8_t> kFirst(17, 0x11), kSecond(17, 0x22);

TEST(TimedWriterTest, WritesWithinTheLimit) {
    FakeDevice device;
    TimedWriter writer([&](const std::uint8_t* d, std::size_t n) { return device.Write(d, n); });
    EXPECT_TRUE(writer.Write(kFirst.data(), kFirst.size(), 1000));
    EXPECT_TRUE(writer.Write(kSecond.data(), kSecond.size(), 1000));
    EXPECT_EQ(device.written, (std::vector<std::vector<std::uint8_t>>{kFirst, kSecond}));
}

TEST(TimedWriterTest, AReportThatGoesOutLateIsNotSentAgainByTheRetry) {
    FakeDevice device;
    TimedWriter writer([&](const std::uint8_t* d, std::size_t n) { return device.Write(d, n); });
    device.Hold(true);
    EXPECT_FALSE(writer.Write(kFirst.data(), kFirst.size(), 20));
    // Still stuck: the next write fails at once and is not queued behind it.
    EXPECT_FALSE(writer.Write(kSecond.data(), kSecond.size(), 20));
    device.Hold(false);
    while (device.Count() == 0) std::this_thread::yield();
    // The caller retries the report it thinks was lost: it went out late, once.
    bool retried = false;
    for (int i = 0; i < 1000 && !retried; ++i) {
        retried = writer.Write(kFirst.data(), kFirst.size(), 1000);
        if (!retried) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(retried);
    EXPECT_EQ(device.Count(), 1u);
    // Then the link goes on as usual.
    EXPECT_TRUE(writer.Write(kSecond.data(), kSecond.size(), 1000));
    EXPECT_EQ(device.written, (std::vector<std::vector<std::uint8_t>>{kFirst, kSecond}));
}

}  // namespace
}  // namespace tarn
