/*
 * Converts between design time and the steady clock, and builds plain and stoppable sleeps on
 * that. A stoppable sleep either polls an atomic flag in short slices or waits on the condition
 * variable of a StopFlag.
 */
#include "common/clock.h"

#include <algorithm>
#include <thread>

namespace tarn {

// A zero, negative or NaN scale becomes 1, so ToReal never divides by zero.
Clock::Clock(double timeScale)
    : timeScale_(timeScale > 0 ? timeScale : 1.0), start_(std::chrono::steady_clock::now()) {}

std::int64_t Clock::NowMs() const {
    auto real = std::chrono::steady_clock::now() - start_;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(real).count();
    return static_cast<std::int64_t>(static_cast<double>(ns) * timeScale_ / 1e6);
}

// At a scale of 10, 1000 design milliseconds last 100 real ones.
std::chrono::nanoseconds Clock::ToReal(Millis design) const {
    return std::chrono::nanoseconds(
        static_cast<std::int64_t>(static_cast<double>(design.count()) * 1e6 / timeScale_));
}

void Clock::Sleep(Millis design) const {
    std::this_thread::sleep_for(ToReal(design));
}

bool Clock::SleepUnless(Millis design, const std::atomic<bool>& stop) const {
    const auto deadline = std::chrono::steady_clock::now() + ToReal(design);
    constexpr auto kSlice = std::chrono::milliseconds(10);
    while (!stop.load()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, kSlice));
    }
    return false;
}

bool Clock::SleepUnless(Millis design, const StopFlag& stop) const {
    std::unique_lock<std::mutex> lock(stop.mutex_);
    // The flag is tested before the first wait, so a stop set earlier returns false at once.
    return !stop.changed_.wait_for(lock, ToReal(design), [&] { return stop.set_.load(); });
}

void StopFlag::Set() {
    {
        // Storing under the mutex keeps the change from falling between a sleeper's test and its
        // wait, where the notification would be lost.
        std::lock_guard<std::mutex> guard(mutex_);
        set_.store(true);
    }
    changed_.notify_all();
}

const Clock& Clock::Real() {
    static const Clock clock(1.0);
    return clock;
}

}  // namespace tarn
