/*
 * Turns the stop signals into a number that ordinary code can poll.
 */
#include "common/stop_signals.h"

#include <csignal>

namespace tarn {
namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "written from a signal handler");

void OnStopSignal(int signal) {
    stopSignal.store(signal);
}

}  // namespace

std::atomic<int>& StopSignal() {
    return stopSignal;
}

void CatchStopSignals() {
    // Zeroed flags leave SA_RESTART off, so a blocking call may end with EINTR when a signal
    // arrives.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace tarn
