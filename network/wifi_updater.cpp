#include "network/wifi_updater.h"

#include <algorithm>
#include <vector>

#include "network/ipv4.h"
#include "network/page_reading.h"

namespace tarn {

CWifiUpdater::CWifiUpdater(const Config& config, const Clock& clock, NetworkFacts& facts)
    : http(config), config_(config), clock_(clock), facts_(facts) {}

CWifiUpdater::~CWifiUpdater() {
    // The stop flag has to be set before the join, which otherwise waits for the sweep to run its
    // full course.
    sweepStop_.store(true);
    JoinSweep();
}

SpeakerTable CWifiUpdater::Speakers() const {
    std::lock_guard lock(tableMutex_);
    return table_;
}

// The edit runs with tableMutex_ held, and the mutex is not recursive: an edit that calls
// Speakers() or SelectedSpeakerIp() would deadlock.
void CWifiUpdater::EditSpeakers(const std::function<void(SpeakerTable&)>& edit) {
    std::lock_guard lock(tableMutex_);
    edit(table_);
}

std::string CWifiUpdater::SelectedSpeakerIp() const {
    // Loaded once, so the index that passes the range check is the one used below even if another
    // thread changes the selection in between.
    const int index = selectedSpeaker_.load();
    if (index < 0 || index >= kSpeakerSlots) return {};
    std::lock_guard lock(tableMutex_);
    return table_.speakerIp[index];
}

std::string CWifiUpdater::SettingsPath() const {
    std::lock_guard lock(textMutex_);
    return settingsPath_;
}

void CWifiUpdater::SetSettingsPath(std::string path) {
    std::lock_guard lock(textMutex_);
    settingsPath_ = std::move(path);
}

std::string CWifiUpdater::SubnetPrefix() const {
    std::lock_guard lock(textMutex_);
    return subnetPrefix_;
}

std::string CWifiUpdater::SweepSlot(int n) const {
    if (n < 0 || n >= 256) return {};
    std::lock_guard lock(textMutex_);
    return sweepSlot_[n];
}

void CWifiUpdater::SetSweepSlot(int n, std::string text) {
    std::lock_guard lock(textMutex_);
    sweepSlot_[n] = std::move(text);
}

std::string CWifiUpdater::WifiFirmwarePath() const {
    std::lock_guard lock(textMutex_);
    return wifiFirmwarePath_;
}

void CWifiUpdater::SetWifiFirmwarePath(std::string path) {
    std::lock_guard lock(textMutex_);
    wifiFirmwarePath_ = std::move(path);
}

std::string CWifiUpdater::WifiLog() const {
    std::lock_guard lock(textMutex_);
    std::string log = wifiLog_;
    // A report written at a close holds what the candidates still being asked have reached.
    for (const CandidateLog& candidate : candidateLogs_)
        if (!candidate.lines.empty() || candidate.ended)
            log += candidate.head + candidate.lines + (candidate.ended ? kCandidateEnd : "");
    return log;
}

void CWifiUpdater::AppendLog(const std::string& piece) {
    std::lock_guard lock(textMutex_);
    wifiLog_ += piece;
}

// Restores the values a new run starts from: discovery is requested and one priming is allowed.
// The selected speaker, the paths and the Wi-Fi log are kept.
void CWifiUpdater::ResetState() {
    pingRequest_ = 0;
    pingFailures_ = 0;
    running_ = 1;
    updateRequest_ = 0;
    discoverRequest_ = 1;
    discoverFailed_ = 0;
    refreshSubnetRequest_ = 0;
    {
        std::lock_guard lock(tableMutex_);
        table_ = SpeakerTable{};
        returnedWifiVersion_.reset();
    }
    strangerWarned_ = false;
    updateCountdown_ = 0;
    // 500 lies outside the 1 to 100 window in RunWorkerPass, so no return check starts until the
    // countdown has been lowered.
    rebootCountdown_ = 500;
    flashCountdown_ = 0;
    reconnectCountdown_ = 0;
    speakerCount_ = 0;
    abortUpdate_ = 0;
    wifiProgress_ = 0;
    webCheckFailed_ = 0;
    selectionConfirmed_ = 1;
    uploadDone_ = 0;
    sweepProgress_ = 0;
    sweepDone_ = 0;
    for (auto& count : sweepCount_) count = 0;
    primeArpCache_ = true;
    speakerSearched_ = 0;
    firmwareFileFailed_ = 0;
}

void CWifiUpdater::SetWebOrigin() {
    http.SetWebOrigin("http://" + SelectedSpeakerIp());
}

std::string CWifiUpdater::SpeakerUrl(const std::string& path) const {
    return ModuleUrl(SelectedSpeakerIp(), config_.wifiModulePort, path);
}

bool CWifiUpdater::CanReachSpeaker(const std::string& address) const {
    return CanConnect(address, config_.wifiModulePort, config_.httpConnectTimeoutMs);
}

bool CWifiUpdater::PingHost(const std::string& address) {
    if (!IsDottedIpv4(address)) return false;
    // One lost echo out of the four already counts as a failed ping.
    return facts_.Ping(address, 4).allAnswered;
}

bool CWifiUpdater::FindSpeakersInArpTable(const std::string& pattern) {
    return FindSpeakersInArpText(facts_.ArpTableText(), pattern);
}

bool CWifiUpdater::FindSpeakersInArpText(const std::string& table, const std::string& pattern) {
    return FillSpeakerTable(ReadArpTable(table, pattern));
}

bool CWifiUpdater::FillSpeakerTable(const ArpScan& scan) {
    EditSpeakers([&](SpeakerTable& speakers) {
        // Clearing and refilling happen in one edit, so no reader sees a half-filled table. Names,
        // versions and boot loader marks of the earlier entries go too.
        speakers = SpeakerTable{};
        for (int i = 0; i < scan.count; ++i) {
            speakers.speakerMac[i] = scan.mac[i];
            speakers.speakerIp[i] = scan.ip[i];
        }
    });
    return scan.found;
}

int CWifiUpdater::PrimeLocalSubnet() {
    const std::string prefix = ReadIpconfigPrefix(facts_.IpconfigText());
    {
        std::lock_guard lock(textMutex_);
        subnetPrefix_ = prefix;
    }
    // The prefix keeps the blank the tool prints after the colon; the address does not.
    const std::string bare = prefix.substr(std::min(prefix.find_first_not_of(' '), prefix.size()));
    // The pause alone makes a full run last at least 255 x 30 ms, about 7.7 s, so running_ is
    // tested before each address to let a stop end it early.
    for (int m = 0; m <= 254 && running_.load() != 0; ++m) {
        SetSweepSlot(m, "ping -n 1 " + prefix + std::to_string(m));
        facts_.SendEcho(bare + std::to_string(m));
        SetSweepSlot(m, "");
        clock_.Sleep(Clock::Millis(30));
    }
    return 0;
}

CWifiUpdater::SubnetPing CWifiUpdater::PingLocalSubnetTogether() {
    const std::string prefix = ReadIpconfigPrefix(facts_.IpconfigText());
    SubnetPing tally;
    std::string bare = prefix.substr(std::min(prefix.find_first_not_of(' '), prefix.size()));
    if (!IsDottedIpv4(bare + "1")) return tally;
    tally.prefix = bare;
    // As many pings at once as an address sweep runs, each with one echo.
    constexpr int kAtOnce = 128;
    for (int first = 0; first <= 254 && running_.load() != 0; first += kAtOnce) {
        std::vector<std::string> addresses;
        for (int m = first; m < first + kAtOnce && m <= 254; ++m)
            addresses.push_back(bare + std::to_string(m));
        facts_.PingEach(addresses, 1, [&](std::size_t, const NetworkFacts::PingResult& result) {
            ++tally.pinged;
            tally.answered += result.anyAnswered;
            tally.stopped += result.stopped;
            if (result.startError != 0) {
                ++tally.notStarted;
                tally.startError = result.startError;
            }
        });
    }
    return tally;
}

void CWifiUpdater::SetSpeakerWifiVersion(int index, const std::u16string& versionText) {
    if (index < 0 || index >= kSpeakerSlots) return;
    // Parsed before the table is locked, so the mutex is held only for the assignment.
    const auto version = ReadWifiVersion(versionText);
    EditSpeakers([&](SpeakerTable& table) { table.speakerWifiVersion[index] = version; });
}

// --- the worker's side ----------------------------------------------------------------

void CWifiUpdater::StartWork() {
    running_.store(1);
    http.Resume();
}

void CWifiUpdater::StopWork() {
    // Cleared before the cancel, so that a worker whose request breaks off already finds running_
    // at 0 and does not go on to the next step.
    running_.store(0);
    http.Cancel();
}

void CWifiUpdater::RunWorkerPass() {
    if (discoverRequest_.load() != 0) {
        // A refresh request is served only while priming is still allowed; otherwise it stays set
        // and discovery goes ahead with the ARP table as it is.
        if (primeArpCache_.load() && refreshSubnetRequest_.load() != 0) {
            PrimeLocalSubnet();
            primeArpCache_ = false;
            refreshSubnetRequest_ = 0;
        }
        if (DiscoverSpeakers()) {
            discoverRequest_ = 0;
            discoverFailed_ = 0;
            primeArpCache_ = false;
        } else {
            discoverFailed_ = 1;
            // The first failed discovery primes the ARP table once. discoverRequest_ stays set, so
            // the next pass searches again with the neighbours that answered.
            if (primeArpCache_.load()) {
                PrimeLocalSubnet();
                primeArpCache_ = false;
            }
        }
    }
    // Discovery and priming can take long, so a stop that came meanwhile is honoured before a ping
    // or an update starts.
    if (running_.load() == 0) return;

    if (pingRequest_.load() != 0) {
        if (PingHost(SelectedSpeakerIp())) {
            pingRequest_ = 0;
            pingFailures_ = 0;
        } else if (pingFailures_.load() < 3) {
            pingFailures_.fetch_add(1);
        }
    }

    if (updateRequest_.load() != 0) {
        // Cleared before the update runs, so a request made during it survives for the next pass.
        updateRequest_ = 0;
        RunWifiUpdate();
    }

    const int reboot = rebootCountdown_.load();
    // With 100 ms ticks from 500, the checks begin after about 40 s, at 100. The supervisor's
    // ticks stop at 10, which keeps the window open until the countdown is set to 0 or an abort is
    // requested.
    if (reboot > 0 && reboot <= 100 && abortUpdate_.load() != 1) CheckModuleReturned();
}

}  // namespace tarn
