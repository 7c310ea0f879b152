#include "network/wifi_updater.h"

#include "network/ipv4.h"

namespace tarn {

void CWifiUpdater::StartAddressSweep() {
    const std::string address = SelectedSpeakerIp();
    if (address.size() < 5) return;
    // Only a dotted address gives a prefix that the pings may use.
    if (!IsDottedIpv4(address)) return;
    if (sweepRunning_.exchange(true)) return;  // one sweep at a time
    JoinSweep();
    {
        std::lock_guard lock(textMutex_);
        subnetPrefix_ = address.substr(0, address.rfind('.') + 1);
    }
    sweepStop_.store(false);
    for (int x = 0; x < 4; ++x) sweepThreads_[x] = std::thread([this, x] { SweepWorker(x); });
}

void CWifiUpdater::JoinSweep() {
    for (auto& thread : sweepThreads_)
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

int CWifiUpdater::SweepSum() const {
    int sum = 0;
    for (const auto& count : sweepCount) sum += count.load();
    return sum;
}

void CWifiUpdater::SweepWorker(int x) {
    sweepCount[x] = 0;
    const std::string prefix = SubnetPrefix();
    for (int n = 64 * x; n <= 64 * x + 63 && !sweepStop_.load(); ++n) {
        SetSweepSlot(n, "ping -n 2 " + prefix + std::to_string(n));
        SetSweepSlot(n, facts_.Ping(prefix + std::to_string(n), 2).output);
        sweepCount[x].fetch_add(1);
        if (x == 0) sweepProgress = SweepSum();
    }
    if (x != 0) return;

    sweepProgress = SweepSum();
    while (SweepSum() < 255 && !sweepStop_.load()) {
        clock_.SleepUnless(Clock::Millis(1000), sweepStop_);
        sweepProgress = SweepSum();
    }
    if (sweepStop_.load()) {
        sweepRunning_.store(false);
        return;
    }
    std::string mac;
    const int index = selectedSpeaker.load();
    if (index >= 0 && index < kSpeakerSlots) mac = Speakers().speakerMac[index];
    FindSpeakersInArpTable(mac);
    selectedSpeaker = 0;
    abortUpdate = 0;
    sweepDone = 1;
    speakerSearched = 1;
    sweepRunning_.store(false);
}

}  // namespace tarn
