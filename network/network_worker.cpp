#include "network/network_worker.h"

#include "common/thread_name.h"
#include "network/text_rules.h"

namespace tarn {

void NetworkWorker::Start() {
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        finished_ = false;
    }
    updater_.running = 1;
    updater_.http.Resume();
    thread_ = std::thread([this] { Loop(); });
}

bool NetworkWorker::Stop(std::chrono::milliseconds bound) {
    if (!thread_.joinable()) return true;
    updater_.running = 0;
    updater_.http.Cancel();
    bool inTime;
    {
        std::unique_lock lock(mutex_);
        inTime = ended_.wait_for(lock, bound, [this] { return finished_; });
    }
    // The pass in progress ends soon once cancelled; nothing it uses is freed before.
    thread_.join();
    return inTime;
}

void NetworkWorker::Loop() {
    NameThisThread("network");
    while (updater_.running.load() != 0) {
        RunPass(updater_);
        updater_.clock().Sleep(Clock::Millis(100));
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    ended_.notify_all();
}

void NetworkWorker::RunPass(CWifiUpdater& u) {
    if (u.discoverRequest.load() != 0) {
        if (u.primeArpCache.load() && u.refreshSubnetRequest.load() != 0) {
            u.PrimeLocalSubnet();
            u.primeArpCache = false;
            u.refreshSubnetRequest = 0;
        }
        if (u.DiscoverSpeakers()) {
            u.discoverRequest = 0;
            u.discoverFailed = 0;
            u.primeArpCache = false;
        } else {
            u.discoverFailed = 1;
            if (u.primeArpCache.load()) {
                u.PrimeLocalSubnet();
                u.primeArpCache = false;
            }
        }
    }
    if (u.running.load() == 0) return;

    if (u.pingRequest.load() != 0) {
        if (u.PingHost(u.SelectedSpeakerIp())) {
            u.pingRequest = 0;
            u.pingFailures = 0;
        } else if (u.pingFailures.load() < 3) {
            u.pingFailures.fetch_add(1);
        }
    }

    if (u.updateRequest.load() != 0) {
        u.updateRequest = 0;
        u.RunWifiUpdate();
    }

    const int reboot = u.rebootCountdown.load();
    if (reboot > 0 && reboot <= 100 && u.abortUpdate.load() != 1) {
        std::u16string page;
        if (u.http.Request("GET", u.SpeakerUrl("/index.asp"), "", page) == kHttpDone)
            u.rebootCountdown = 0;
    }
}

}  // namespace tarn
