#pragma once

#include <atomic>
#include <thread>

#include "usb/update_engine.h"

namespace tarn {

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
