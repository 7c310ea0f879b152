#include "usb/engine_timers.h"

#include <algorithm>

namespace tarn {

EngineTimers::EngineTimers(CUpdateEngine& engine)
    : engine_(engine), thread_(&EngineTimers::Loop, this) {}

EngineTimers::~EngineTimers() {
    stop_.store(true);
    engine_.WakeTimers();
    if (thread_.joinable()) thread_.join();
}

void EngineTimers::Loop() {
    // Ticks keep to a fixed schedule so that a slow pass does not stretch the countdowns.
    const auto period = engine_.clock().ToReal(kTimer1Period);
    const auto start = std::chrono::steady_clock::now();
    long tick = 0;
    while (!stop_.load()) {
        long next = tick + 1;
        if (engine_.countdown.load() == 0) {
            // Timer 1 has nothing to lower: sleep to timer 2's next tick unless the sender arms
            // the countdown first, then tick every 10 ms again from the next tick on.
            const long slowTick = (tick / 10 + 1) * 10;
            if (engine_.WaitForCountdownArmed(start + slowTick * period, stop_)) {
                const long now =
                    static_cast<long>((std::chrono::steady_clock::now() - start) / period);
                next = std::min(slowTick, std::max(tick + 1, now + 1));
            } else {
                next = slowTick;
            }
            if (stop_.load()) break;
        }
        std::this_thread::sleep_until(start + next * period);
        tick = next;
        EngineTimer1Tick(engine_);
        if (tick % 10 == 0) EngineTimer2Tick(engine_);
        if (tick % 100 == 0) EngineTimer3Tick(engine_);
    }
}

}  // namespace tarn
