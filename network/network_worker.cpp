/*
 * Runs the updater's passes on one thread, from Start until Stop, and lets Stop report whether
 * that thread ended in time.
 */
#include "network/network_worker.h"

#include "common/thread_name.h"

namespace tarn {

void NetworkWorker::Start() {
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        finished_ = false;
    }
    // Comes before the thread is created, because Loop checks running() before its first pass.
    updater_.StartWork();
    thread_ = std::thread([this] { Loop(); });
}

bool NetworkWorker::Stop(std::chrono::milliseconds bound) {
    if (!thread_.joinable()) return true;
    updater_.StopWork();
    bool inTime;
    {
        std::unique_lock lock(mutex_);
        // The bound limits only this wait; the join below still blocks until Loop returns.
        inTime = ended_.wait_for(lock, bound, [this] { return finished_; });
    }
    // The pass in progress ends soon once cancelled; nothing it uses is freed before.
    thread_.join();
    return inTime;
}

void NetworkWorker::Loop() {
    NameThisThread("network");
    while (updater_.running()) {
        RunPass(updater_);
        updater_.clock().Sleep(Clock::Millis(100));
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    ended_.notify_all();
}

void NetworkWorker::RunPass(CWifiUpdater& updater) {
    updater.RunWorkerPass();
}

}  // namespace tarn
