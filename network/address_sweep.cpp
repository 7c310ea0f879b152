#include "common/thread_name.h"
#include "network/wifi_updater.h"

#include <algorithm>

#include "common/log.h"
#include "network/ipv4.h"

namespace tarn {
namespace {

// Pings each sweep thread runs at once: a whole block, so a silent /24 costs one round of
// at most two seconds (two echoes, a second apart, a second's wait), less where the kernel
// gives up on an address's ARP sooner. That is 512 echo requests and 256 ARP requests within
// two seconds, far below what a LAN carries.
constexpr int kPingsAtOnce = 64;
constexpr int kEchoes = 2;

}  // namespace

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
        sweepAnswered_.clear();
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
    for (const auto& count : sweepCount_) sum += count.load();
    return sum;
}

// The kernel drops stale neighbour entries once the table is crowded, and a sweep's own pings
// crowd it: an entry is therefore taken the moment its host has answered, not at the end.
void CWifiUpdater::RecordAnsweredNeighbour(const std::string& address) {
    const std::vector<NeighbourEntry> table = facts_.Neighbours();
    const auto entry = std::find_if(table.begin(), table.end(),
                                    [&](const NeighbourEntry& e) { return e.ip == address; });
    if (entry == table.end()) {
        log::Debug("sweep: {} answered but has no neighbour entry", address);
        return;
    }
    std::lock_guard lock(textMutex_);
    sweepAnswered_.push_back(*entry);
}

void CWifiUpdater::SweepWorker(int x) {
    NameThisThread("sweep-" + std::to_string(x));
    sweepCount_[x] = 0;
    const std::string prefix = SubnetPrefix();
    for (int first = 64 * x; first <= 64 * x + 63 && !sweepStop_.load(); first += kPingsAtOnce) {
        std::vector<std::string> addresses;
        for (int n = first; n < first + kPingsAtOnce && n <= 64 * x + 63; ++n) {
            SetSweepSlot(n, "ping -n 2 " + prefix + std::to_string(n));
            addresses.push_back(prefix + std::to_string(n));
        }
        facts_.PingEach(addresses, kEchoes, [&](std::size_t i, const NetworkFacts::PingResult& r) {
            if (r.anyAnswered) RecordAnsweredNeighbour(addresses[i]);
            SetSweepSlot(first + static_cast<int>(i), r.output);
            sweepCount_[x].fetch_add(1);
            if (x == 0) sweepProgress_ = SweepSum();
        });
    }
    if (x != 0) return;

    sweepProgress_ = SweepSum();
    // The other threads end at about the same time: a short pause keeps the wait short.
    while (SweepSum() < 255 && !sweepStop_.load()) {
        clock_.SleepUnless(Clock::Millis(100), sweepStop_);
        sweepProgress_ = SweepSum();
    }
    if (sweepStop_.load()) {
        sweepRunning_.store(false);
        return;
    }
    std::string mac;
    const int index = selectedSpeaker_.load();
    if (index >= 0 && index < kSpeakerSlots) mac = Speakers().speakerMac[index];
    // What answered during the sweep comes first; the table as it stands now follows.
    std::vector<NeighbourEntry> answered;
    {
        std::lock_guard lock(textMutex_);
        answered = sweepAnswered_;
    }
    const std::string table = FormatArpTable(prefix, answered) + facts_.ArpTableText();
    // A module that answered stands in both parts; it is one speaker, in entry 0 only.
    if (!FillSpeakerTable(KeepFirstOfEachMac(ReadArpTable(table, mac))))
        log::Warn("sweep of {}0/24: no host with MAC {} answered ({} hosts answered)", prefix, mac,
                  answered.size());
    selectedSpeaker_ = 0;
    abortUpdate_ = 0;
    sweepDone_ = 1;
    speakerSearched_ = 1;
    sweepRunning_.store(false);
}

}  // namespace tarn
