#pragma once

#include <atomic>

namespace tarn {

// The signal that asked the process to close (SIGINT, SIGTERM or SIGHUP), or 0. Set from the
// signal handler; the front ends poll it and close as their close button does.
std::atomic<int>& StopSignal();

// Catches SIGINT, SIGTERM and SIGHUP into StopSignal(). A closed terminal (SIGHUP) thus ends
// the work like Ctrl-C, with files cleaned up and the report written, instead of killing it.
void CatchStopSignals();

// The conventional exit status of a process ended by `signal`: 128 + its number.
inline int ExitStatusForSignal(int signal) {
    return 128 + signal;
}

}  // namespace tarn
