#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "usb/update_engine.h"

namespace tarn {

// Calls `tick` with the numbers 1, 2, 3, ... of timer 1's 10 ms ticks (design time) on a fixed
// schedule, so that a slow tick does not stretch the countdowns, until `stop` is set. Timer 1
// only lowers the engine's countdown: while that is not running the ticks between two of
// timer 2's (every tenth) are skipped, unless the sender arms the countdown first; the slower
// timers keep their pace. Wake the engine's timers (CUpdateEngine::WakeTimers) after setting
// `stop`.
void RunTimerTicks(CUpdateEngine& engine, const Clock& clock, const std::atomic<bool>& stop,
                   const std::function<void(long tick)>& tick);

// Lowers the engine's countdowns on a thread of its own, as the wizard window's timers do:
// timer 1 every 10 ms, timer 2 every 100 ms, timer 3 every second (design time). For programs
// and tests that drive the engine without a window.
class EngineTimers {
  public:
    explicit EngineTimers(CUpdateEngine& engine);
    ~EngineTimers();
    EngineTimers(const EngineTimers&) = delete;
    EngineTimers& operator=(const EngineTimers&) = delete;

  private:
    void Loop();
    CUpdateEngine& engine_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace tarn
