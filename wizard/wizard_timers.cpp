/*
 * Drives the supervisor's four timers from one thread, started by the constructor and joined by
 * Stop.
 */
#include "wizard/wizard_timers.h"

#include "common/thread_name.h"
#include "usb/engine_timers.h"
#include "wizard/supervisor.h"

namespace tarn {

// thread_ is declared last, so stop_ is initialised before Loop can read it.
WizardTimers::WizardTimers(Supervisor& supervisor, const Clock& clock)
    : supervisor_(supervisor), clock_(clock), thread_(&WizardTimers::Loop, this) {}

WizardTimers::~WizardTimers() {
    Stop();
}

void WizardTimers::Stop() {
    stop_.store(true);
    supervisor_.engine().WakeTimers();
    // The destructor's call after an earlier Stop skips the join.
    if (thread_.joinable()) thread_.join();
}

void WizardTimers::Loop() {
    NameThisThread("wizard-timers");
    RunTimerTicks(supervisor_.engine(), clock_, stop_, [this](long tick) {
        supervisor_.Timer1Tick();
        // Tick 300 runs timers 1, 2, then 3.
        if (tick % 10 == 0) supervisor_.Timer2Tick();
        if (tick % 100 == 0) supervisor_.Timer3Tick();
        if (tick % 1000 == 0) supervisor_.Timer4Tick();
    });
}

}  // namespace tarn
