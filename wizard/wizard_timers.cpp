#include "wizard/wizard_timers.h"

#include "wizard/supervisor.h"

namespace tarn {

WizardTimers::WizardTimers(Supervisor& supervisor, const Clock& clock)
    : supervisor_(supervisor), clock_(clock), thread_(&WizardTimers::Loop, this) {}

WizardTimers::~WizardTimers() {
    Stop();
}

void WizardTimers::Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void WizardTimers::Loop() {
    const auto period = clock_.ToReal(kTimer1Period);
    auto next = std::chrono::steady_clock::now();
    for (long tick = 1; !stop_.load(); ++tick) {
        // A fixed schedule, so that a slow tick does not stretch the countdowns.
        next += period;
        std::this_thread::sleep_until(next);
        supervisor_.Timer1Tick();
        if (tick % 10 == 0) supervisor_.Timer2Tick();
        if (tick % 100 == 0) supervisor_.Timer3Tick();
        if (tick % 1000 == 0) supervisor_.Timer4Tick();
    }
}

}  // namespace tarn
