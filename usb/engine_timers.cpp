#include "usb/engine_timers.h"

namespace tarn {

EngineTimers::EngineTimers(CUpdateEngine& engine)
    : engine_(engine), thread_(&EngineTimers::Loop, this) {}

EngineTimers::~EngineTimers() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void EngineTimers::Loop() {
    const auto period = engine_.clock().ToReal(kTimer1Period);
    auto next = std::chrono::steady_clock::now();
    for (long tick = 1; !stop_.load(); ++tick) {
        // Ticks keep to a fixed schedule so that a slow pass does not stretch the countdowns.
        next += period;
        std::this_thread::sleep_until(next);
        EngineTimer1Tick(engine_);
        if (tick % 10 == 0) EngineTimer2Tick(engine_);
        if (tick % 100 == 0) EngineTimer3Tick(engine_);
    }
}

}  // namespace tarn
