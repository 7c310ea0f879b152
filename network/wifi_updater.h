#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/config.h"
#include "common/countdown.h"
#include "network/http_client.h"
#include "network/network_facts.h"
#include "network/tool_output.h"

namespace tarn {

// The MAC prefix of the speakers' Wi-Fi modules as "arp -a" writes it.
inline constexpr const char* kSpeakerMacPrefix = "84-17-15-00";

// Speakers found on the LAN, entries 0 to speakerCount - 1 confirmed.
struct SpeakerTable {
    std::array<std::string, kSpeakerSlots> speakerIp;
    std::array<std::string, kSpeakerSlots> speakerMac;
    std::array<std::u16string, kSpeakerSlots> speakerName;
    // major, minor, patch of the Wi-Fi firmware and its region code
    std::array<std::array<std::uint8_t, 4>, kSpeakerSlots> speakerWifiVersion{};
    std::array<int, kSpeakerSlots> speakerInBootLoader{};
};

// The shared state of all network work. The supervisor and the wizard set request flags and
// read results; the network worker, discovery, the address sweep and the Wi-Fi update fill
// them. Flags and counters are atomics with one writer side each; strings and the speaker
// table are guarded by mutexes that are never held across a request, a command or a pause.
class CWifiUpdater {
  public:
    CWifiUpdater(const Config& config, const Clock& clock, NetworkFacts& facts);
    ~CWifiUpdater();  // stops and joins a sweep still running
    CWifiUpdater(const CWifiUpdater&) = delete;
    CWifiUpdater& operator=(const CWifiUpdater&) = delete;

    // ---- what the network work reports (any thread)
    bool running() const { return running_.load() != 0; }
    bool pingRequest() const { return pingRequest_.load() != 0; }
    bool updateRequest() const { return updateRequest_.load() != 0; }
    bool discoverRequest() const { return discoverRequest_.load() != 0; }
    bool refreshSubnetRequest() const { return refreshSubnetRequest_.load() != 0; }
    bool abortUpdate() const { return abortUpdate_.load() != 0; }
    bool selectionConfirmed() const { return selectionConfirmed_.load() != 0; }
    int selectedSpeaker() const { return selectedSpeaker_.load(); }
    bool discoverFailed() const { return discoverFailed_.load() != 0; }
    int speakerCount() const { return speakerCount_.load(); }
    int pingFailures() const { return pingFailures_.load(); }
    bool primeArpCache() const { return primeArpCache_.load(); }
    int wifiProgress() const { return wifiProgress_.load(); }
    bool uploadDone() const { return uploadDone_.load() != 0; }
    bool webCheckFailed() const { return webCheckFailed_.load() != 0; }
    bool firmwareFileFailed() const { return firmwareFileFailed_.load() != 0; }
    int updateCountdown() const { return updateCountdown_.load(); }
    int rebootCountdown() const { return rebootCountdown_.load(); }
    int flashCountdown() const { return flashCountdown_.load(); }
    int reconnectCountdown() const { return reconnectCountdown_.load(); }
    int sweepProgress() const { return sweepProgress_.load(); }
    int sweepCount(int thread) const {
        return sweepCount_.at(static_cast<std::size_t>(thread)).load();
    }
    bool sweepDone() const { return sweepDone_.load() != 0; }
    bool speakerSearched() const { return speakerSearched_.load() != 0; }

    // ---- what the supervisor and the wizard ask of it
    // The worker's passes: StartWork lets them run, StopWork ends them and cancels the request
    // in progress; RequestStop only clears the flag (a closing window, before the joins).
    void StartWork();
    void StopWork();
    void RequestStop() { running_.store(0); }
    // One pass of the network worker: discovery, priming, a ping and the Wi-Fi update as the
    // requests ask, then the check for the module after its reboot.
    void RunWorkerPass();
    void RequestPing() { pingRequest_.store(1); }
    void RequestWifiUpdate() { updateRequest_.store(1); }
    void CancelWifiUpdateRequest() { updateRequest_.store(0); }
    void RequestSubnetRefresh() { refreshSubnetRequest_.store(1); }
    void SelectSpeaker(int index) { selectedSpeaker_.store(index); }
    void ConfirmSelection(bool confirmed) { selectionConfirmed_.store(confirmed ? 1 : 0); }
    // Every repeating Wi-Fi step gives up; LiftAbort lets the next update run.
    void AbortWifiUpdate() { abortUpdate_.store(1); }
    void LiftAbort() { abortUpdate_.store(0); }
    // Each of these reads and clears its flag in one step, so that a flag set in between is
    // not lost; true when it was set.
    [[nodiscard]] bool TakeDiscoverFailed() { return discoverFailed_.exchange(0) == 1; }
    [[nodiscard]] bool TakeFirmwareFileFailed() { return firmwareFileFailed_.exchange(0) == 1; }
    [[nodiscard]] bool TakeWebCheckFailed() { return webCheckFailed_.exchange(0) == 1; }
    [[nodiscard]] bool TakeSweepDone() { return sweepDone_.exchange(0) == 1; }
    [[nodiscard]] bool TakeSpeakerSearched() { return speakerSearched_.exchange(0) == 1; }
    // The countdowns the supervisor's timers lower: the reboot's to 10 (its last ticks are the
    // worker's, which ends them when the status page is back), the others to 0.
    void TickRebootCountdown() { LowerWhileAbove(rebootCountdown_, 10); }
    void TickReconnectCountdown() { LowerWhileAbove(reconnectCountdown_, 0); }
    void TickFlashCountdown() { LowerWhileAbove(flashCountdown_, 0); }
    void TickUploadCountdown() { LowerWhileAbove(updateCountdown_, 0); }
    // The upload is past half way: its countdown is cut to `ticks`.
    void ShortenUploadCountdown(int ticks) { updateCountdown_.store(ticks); }
    void ArmReconnectCountdown(int seconds) { reconnectCountdown_.store(seconds); }

    CHttpClient http;

    // ---- guarded texts and the speaker table
    SpeakerTable Speakers() const;
    void EditSpeakers(const std::function<void(SpeakerTable&)>& edit);
    std::string SelectedSpeakerIp() const;

    std::string SettingsPath() const;
    void SetSettingsPath(std::string path);
    std::string SubnetPrefix() const;
    std::string SweepSlot(int n) const;
    std::string WifiFirmwarePath() const;
    void SetWifiFirmwarePath(std::string path);
    std::string WifiLog() const;  // the Wi-Fi log of discovery, never cleared
    std::string WebOrigin() const { return http.WebOrigin(); }

    // ---- state
    void ResetState();
    void SetWebOrigin();  // "http://" + the selected speaker's address

    // ---- local network facts
    bool PingHost(const std::string& address);
    bool FindSpeakersInArpTable(const std::string& pattern);
    int PrimeLocalSubnet();
    // Pings the PC's /24 at once and waits for the answers, so that the ARP table is full when
    // it returns; for one-off listings.
    struct SubnetPing {
        std::string prefix;  // "a.b.c."; empty when the PC has no IPv4 address
        int pinged = 0;
        int answered = 0;
        int notStarted = 0;  // the ping program could not be started
        int startError = 0;  // why, as an errno
        int stopped = 0;     // the ping program hung and was stopped
    };
    SubnetPing PingLocalSubnetTogether();

    // ---- discovery and address sweep
    bool DiscoverSpeakers();
    void SetSpeakerWifiVersion(int index, const std::u16string& versionText);
    void StartAddressSweep();
    bool SweepRunning() const { return sweepRunning_.load(); }
    void JoinSweep();  // waits for the four sweep threads

    // ---- Wi-Fi firmware update
    void RunWifiUpdate();
    bool SendReadyStatus();
    bool AwaitPollStatus0();
    void UploadFirmware(const std::string& body);
    bool TrackUploadProgress();
    bool AwaitPollStatus2And3();
    bool TrackFlashingAndReboot();
    bool StatusPageIsBack();
    bool StatusPageIsBack(std::u16string& page);  // keeps the page it read
    // The worker's check for the module after its reboot: it counts as back only when its own
    // status page passes StatusPageIsBack, which then ends the reboot countdown.
    void CheckModuleReturned();
    // The Wi-Fi version (major, minor, patch, region) the module's status page showed once it
    // was back after its reboot; empty until then.
    std::optional<std::array<std::uint8_t, 4>> ReturnedWifiVersion() const;
    // The Wi-Fi version and region discovery recorded for the selected speaker.
    std::array<std::uint8_t, 4> SelectedSpeakerVersion() const;

    // URL of a path on the selected speaker's web server (empty for a bad address).
    std::string SpeakerUrl(const std::string& path) const;
    bool CanReachSpeaker(const std::string& address) const;

    const Clock& clock() const { return clock_; }
    const Config& config() const { return config_; }

  private:
    // Tests reach the fields to set a flag the way its writer thread would.
    friend struct NetworkProbe;

    // ---- request flags and results (see ResetState for the values after a reset), grouped by
    // the side that sets them; "cleared by" names the other side of a flag.

    // Requests of the supervisor and the wizard; the network worker takes them.
    std::atomic<int> running_{1};          // the worker runs while nonzero; closing clears it
    std::atomic<int> pingRequest_{0};      // ping the selected speaker until one answers;
                                           // cleared by the worker on success
    std::atomic<int> updateRequest_{0};    // run the Wi-Fi update; cleared by the worker as it
                                           // starts
    std::atomic<int> discoverRequest_{1};  // discover until a speaker is found (set by a reset);
                                           // cleared by the worker on success
    std::atomic<int> refreshSubnetRequest_{0};  // prime the ARP table before the next discovery
    std::atomic<int> abortUpdate_{0};         // every repeating Wi-Fi step gives up; cleared by the
                                              // supervisor and at the end of an address sweep
    std::atomic<int> selectionConfirmed_{1};  // the user confirmed the speaker choice
    std::atomic<int> selectedSpeaker_{0};     // index (0 to 5) of the speaker being updated; also
                                              // set by discovery and the sweep

    // Results of the network worker (discovery, pings, the Wi-Fi update).
    std::atomic<int> discoverFailed_{0};     // the last discovery found nothing; cleared by the
                                             // supervisor (alert 201)
    std::atomic<int> speakerCount_{0};       // confirmed speakers of the last successful discovery
    std::atomic<int> pingFailures_{0};       // failed pings since the last success, held at 3
    std::atomic<bool> primeArpCache_{true};  // the ARP table may still be primed once
    std::atomic<int> wifiProgress_{0};       // Wi-Fi update 0 to 1000: upload to 500, flashing on
    std::atomic<int> uploadDone_{0};         // from the upload's end until flashing reached 100 %
    std::atomic<int> webCheckFailed_{0};     // the status page stayed away after the flashing time;
                                             // cleared by the supervisor (alert 202)
    // 1 when the Wi-Fi firmware file could not be read completely: nothing was sent to the
    // module; the supervisor reports the Wi-Fi update as failed and clears it.
    std::atomic<int> firmwareFileFailed_{0};

    // Countdowns the Wi-Fi update (and at times the supervisor) set; the supervisor lowers them.
    std::atomic<int> updateCountdown_{0};     // 10 s ticks of the upload (42 at its start)
    std::atomic<int> rebootCountdown_{500};   // 100 ms ticks of the module's restart; 500 when
                                              // flashing reached 100 %, 0 when the page is back
    std::atomic<int> flashCountdown_{0};      // seconds of the flashing phase (240 at its start)
    std::atomic<int> reconnectCountdown_{0};  // seconds to wait for the module after an attempt

    // The address sweep's threads; the supervisor reads and clears the ends.
    std::atomic<int> sweepProgress_{0};                      // addresses pinged, 0 to 256
    std::array<std::atomic<std::uint8_t>, 4> sweepCount_{};  // pings of threads A to D
    std::atomic<int> sweepDone_{0};        // the sweep ended; cleared by the supervisor
    std::atomic<int> speakerSearched_{0};  // a sweep ran (alert 205 instead of 203); cleared by
                                           // the supervisor

    // What asking one discovery candidate found.
    struct CandidateOutcome {
        int index = 0;  // in the table of candidates
        bool confirmed = false;
        bool bootLoader = false;
        std::u16string name;
        std::u16string versionText;
    };
    // One attempt of discovery at a candidate (attempt 0 to 2).
    bool AskCandidate(CHttpClient& client, const std::string& ip, int attempt,
                      CandidateOutcome& out);
    // A candidate's part of the Wi-Fi log while it is asked. WifiLog() shows the parts in table
    // order, the ended ones closed, until discovery moves them all into the log at once.
    struct CandidateLog {
        std::string head;   // " <Start><IP>TarnWIFIIP[k]: address</IP> "
        std::string lines;  // the attempts' lines so far
        bool ended = false;
    };
    static constexpr const char* kCandidateEnd = " </start>";
    void OpenCandidateLogs(const SpeakerTable& candidates, int count);
    void NoteCandidate(int k, const std::string& piece);
    void EndCandidateLog(int k);
    void CommitCandidateLogs();
    void SweepWorker(int x);
    void RecordAnsweredNeighbour(const std::string& address);
    bool FindSpeakersInArpText(const std::string& table, const std::string& pattern);
    // The table holds the scan's entries from entry 0 on, and nothing else.
    bool FillSpeakerTable(const ArpScan& scan);
    void AppendLog(const std::string& piece);
    void SetSweepSlot(int n, std::string text);
    int SweepSum() const;
    // The Wi-Fi protocol steps give up when the supervisor aborts or the program ends.
    bool Aborted() const { return abortUpdate_.load() != 0 || running_.load() == 0; }
    bool Post(const std::string& path, const std::string& body, std::u16string& reply);
    // The module is back after its reboot with `page`, a status page StatusPageIsBack accepted.
    void NoteModuleBack(const std::u16string& page);

    const Config config_;
    const Clock& clock_;
    NetworkFacts& facts_;

    mutable std::mutex tableMutex_;
    SpeakerTable table_;
    std::optional<std::array<std::uint8_t, 4>> returnedWifiVersion_;
    // Something that is not the module answered the return check; warned once per update.
    std::atomic<bool> strangerWarned_{false};

    mutable std::mutex textMutex_;
    std::string settingsPath_;
    std::string subnetPrefix_;
    std::array<std::string, 256> sweepSlot_;
    std::string wifiFirmwarePath_;
    std::string wifiLog_;
    std::vector<CandidateLog> candidateLogs_;    // of the discovery under way
    std::vector<NeighbourEntry> sweepAnswered_;  // entries of hosts that answered the sweep

    std::array<std::thread, 4> sweepThreads_;
    std::atomic<bool> sweepRunning_{false};
    std::atomic<bool> sweepStop_{false};
};

}  // namespace tarn
