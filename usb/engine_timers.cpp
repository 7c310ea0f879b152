/*
 * Drives the engine's three timers from one thread, with each wake-up time counted from a fixed
 * start so that delays do not add up.
 */
#include "usb/engine_timers.h"

#include <algorithm>

#include "common/thread_name.h"

namespace tarn {

// The thread member is declared last, so the stop flag exists before Loop reads it.
EngineTimers::EngineTimers(CUpdateEngine& engine)
    : engine_(engine), thread_(&EngineTimers::Loop, this) {}

EngineTimers::~EngineTimers() {
    // Set before the wake, so that the woken loop finds it and the join can end.
    stop_.store(true);
    engine_.WakeTimers();
    if (thread_.joinable()) thread_.join();
}

void RunTimerTicks(CUpdateEngine& engine, const Clock& clock, const std::atomic<bool>& stop,
                   const std::function<void(long tick)>& tick) {
    const auto period = clock.ToReal(kTimer1Period);
    const auto start = std::chrono::steady_clock::now();
    long done = 0;
    while (!stop.load()) {
        long next = done + 1;
        if (engine.countdown() <= 0) {
            // With 23 ticks done and no countdown running, slowTick is 30. If the countdown is
            // armed after 26 periods, next is min(30, max(24, 27)) = 27: missed ticks are not made
            // up, and tick 30 is not jumped over.
            const long slowTick = (done / 10 + 1) * 10;
            if (engine.WaitForCountdownArmed(start + slowTick * period, stop)) {
                const long now =
                    static_cast<long>((std::chrono::steady_clock::now() - start) / period);
                next = std::min(slowTick, std::max(done + 1, now + 1));
            } else {
                next = slowTick;
            }
            if (stop.load()) break;
        }
        std::this_thread::sleep_until(start + next * period);
        done = next;
        tick(done);
    }
}

void EngineTimers::Loop() {
    NameThisThread("usb-timers");
    RunTimerTicks(engine_, engine_.clock(), stop_, [this](long tick) {
        EngineTimer1Tick(engine_);
        if (tick % 10 == 0) EngineTimer2Tick(engine_);
        if (tick % 100 == 0) EngineTimer3Tick(engine_);
    });
}

}  // namespace tarn
