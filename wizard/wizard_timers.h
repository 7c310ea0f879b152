#pragma once

#include <atomic>
#include <thread>

#include "common/clock.h"

namespace tarn {

class Supervisor;

// The four window timers of the wizard on a thread of the core, since no window thread is
// assumed: timer 1 every 10 ms, timer 2 every 100 ms, timer 3 every second and timer 4 every
// 10 seconds (design time), each lowering its share of the countdowns.
class WizardTimers {
  public:
    WizardTimers(Supervisor& supervisor, const Clock& clock);
    ~WizardTimers();
    WizardTimers(const WizardTimers&) = delete;
    WizardTimers& operator=(const WizardTimers&) = delete;

    void Stop();  // ends and joins the thread (within one timer-1 period)

  private:
    void Loop();
    Supervisor& supervisor_;
    const Clock& clock_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace tarn
