#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tarn {

// A stop request that ends the sleeps waiting on it (Clock::SleepUnless) at once, without
// their having to wake up and look.
class StopFlag {
  public:
    void Set();
    bool IsSet() const { return set_.load(); }

  private:
    friend class Clock;
    std::atomic<bool> set_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
};

// One source of time for every sleep, countdown and timer period. Durations given to it are
// design durations; a time scale above 1 makes them pass that many times faster in real time,
// so tests and the demo can run a whole update quickly with the same logic.
class Clock {
  public:
    using Millis = std::chrono::milliseconds;

    explicit Clock(double timeScale = 1.0);

    double TimeScale() const { return timeScale_; }

    // Design milliseconds elapsed since the clock was made.
    std::int64_t NowMs() const;

    // Real duration of a design duration.
    std::chrono::nanoseconds ToReal(Millis design) const;

    void Sleep(Millis design) const;

    // Sleeps until the design duration passed or `stop` becomes true (checked at least every
    // 10 real milliseconds); returns false when stopped early.
    bool SleepUnless(Millis design, const std::atomic<bool>& stop) const;
    // The same without the checks: wakes only when the time is up or `stop` is set.
    bool SleepUnless(Millis design, const StopFlag& stop) const;

    // The real-time clock used when nothing else is injected.
    static const Clock& Real();

  private:
    double timeScale_;
    std::chrono::steady_clock::time_point start_;
};

// Periods of the four window timers (design time).
inline constexpr Clock::Millis kTimer1Period{10};  // asked for 1 ms; delivered every 10 ms
inline constexpr Clock::Millis kTimer2Period{100};
inline constexpr Clock::Millis kTimer3Period{1000};
inline constexpr Clock::Millis kTimer4Period{10000};

// A wait in ticks of timer 2, which lowers the wizard's step countdown, and of timer 3, which
// lowers its guide countdown; exact multiples of the periods only.
constexpr int StepTicks(Clock::Millis wait) {
    return static_cast<int>(wait / kTimer2Period);
}
constexpr int GuideTicks(Clock::Millis wait) {
    return static_cast<int>(wait / kTimer3Period);
}

}  // namespace tarn
