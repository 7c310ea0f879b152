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

    // ---- request flags and results (see ResetState for the values after a reset), grouped by
    // the side that sets them; "cleared by" names the other side of a flag.

    // Requests of the supervisor and the wizard; the network worker takes them.
    std::atomic<int> running{1};          // the worker runs while nonzero; closing clears it
    std::atomic<int> pingRequest{0};      // ping the selected speaker until one answers;
                                          // cleared by the worker on success
    std::atomic<int> updateRequest{0};    // run the Wi-Fi update; cleared by the worker as it
                                          // starts
    std::atomic<int> discoverRequest{1};  // discover until a speaker is found (set by a reset);
                                          // cleared by the worker on success
    std::atomic<int> refreshSubnetRequest{0};  // prime the ARP table before the next discovery
    std::atomic<int> abortUpdate{0};         // every repeating Wi-Fi step gives up; cleared by the
                                             // supervisor and at the end of an address sweep
    std::atomic<int> selectionConfirmed{1};  // the user confirmed the speaker choice
    std::atomic<int> selectedSpeaker{0};     // index (0 to 5) of the speaker being updated; also
                                             // set by discovery and the sweep

    // Results of the network worker (discovery, pings, the Wi-Fi update).
    std::atomic<int> discoverFailed{0};     // the last discovery found nothing; cleared by the
                                            // supervisor (alert 201)
    std::atomic<int> speakerCount{0};       // confirmed speakers of the last successful discovery
    std::atomic<int> pingFailures{0};       // failed pings since the last success, held at 3
    std::atomic<bool> primeArpCache{true};  // the ARP table may still be primed once
    std::atomic<int> wifiProgress{0};       // Wi-Fi update 0 to 1000: upload to 500, flashing on
    std::atomic<int> uploadDone{0};         // from the upload's end until flashing reached 100 %
    std::atomic<int> webCheckFailed{0};     // the status page stayed away after the flashing time;
                                            // cleared by the supervisor (alert 202)
    // 1 when the Wi-Fi firmware file could not be read completely: nothing was sent to the
    // module; the supervisor reports the Wi-Fi update as failed and clears it.
    std::atomic<int> firmwareFileFailed{0};

    // Countdowns the Wi-Fi update (and at times the supervisor) set; the supervisor lowers them.
    std::atomic<int> updateCountdown{0};     // 10 s ticks of the upload (42 at its start)
    std::atomic<int> rebootCountdown{500};   // 100 ms ticks of the module's restart; 500 when
                                             // flashing reached 100 %, 0 when the page is back
    std::atomic<int> flashCountdown{0};      // seconds of the flashing phase (240 at its start)
    std::atomic<int> reconnectCountdown{0};  // seconds to wait for the module after an attempt

    // The address sweep's threads; the supervisor reads and clears the ends.
    std::atomic<int> sweepProgress{0};                      // addresses pinged, 0 to 256
    std::array<std::atomic<std::uint8_t>, 4> sweepCount{};  // pings of threads A to D
    std::atomic<int> sweepDone{0};        // the sweep ended; cleared by the supervisor
    std::atomic<int> speakerSearched{0};  // a sweep ran (alert 205 instead of 203); cleared by
                                          // the supervisor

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
    // it returns; for one-off listings. Returns the prefix (empty when there is no address).
    std::string PingLocalSubnetTogether(int& answered);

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
    // The Wi-Fi version and region discovery recorded for the selected speaker.
    std::array<std::uint8_t, 4> SelectedSpeakerVersion() const;

    // URL of a path on the selected speaker's web server (empty for a bad address).
    std::string SpeakerUrl(const std::string& path) const;
    bool CanReachSpeaker(const std::string& address) const;

    const Clock& clock() const { return clock_; }
    const Config& config() const { return config_; }

  private:
    // What asking one discovery candidate found, and its part of the Wi-Fi log.
    struct CandidateOutcome {
        std::string log;
        bool confirmed = false;
        bool bootLoader = false;
        std::u16string name;
        std::u16string versionText;
    };
    // One attempt of discovery at a candidate (attempt 0 to 2).
    bool AskCandidate(CHttpClient& client, const std::string& ip, int attempt,
                      CandidateOutcome& out) const;
    void SweepWorker(int x);
    void RecordAnsweredNeighbour(const std::string& address);
    bool FindSpeakersInArpText(const std::string& table, const std::string& pattern);
    void AppendLog(const std::string& piece);
    void SetSweepSlot(int n, std::string text);
    int SweepSum() const;
    // The Wi-Fi protocol steps give up when the supervisor aborts or the program ends.
    bool Aborted() const { return abortUpdate.load() != 0 || running.load() == 0; }
    bool Post(const std::string& path, const std::string& body, std::u16string& reply);

    const Config config_;
    const Clock& clock_;
    NetworkFacts& facts_;

    mutable std::mutex tableMutex_;
    SpeakerTable table_;

    mutable std::mutex textMutex_;
    std::string settingsPath_;
    std::string subnetPrefix_;
    std::array<std::string, 256> sweepSlot_;
    std::string wifiFirmwarePath_;
    std::string wifiLog_;
    std::vector<NeighbourEntry> sweepAnswered_;  // entries of hosts that answered the sweep

    std::array<std::thread, 4> sweepThreads_;
    std::atomic<bool> sweepRunning_{false};
    std::atomic<bool> sweepStop_{false};
};

}  // namespace tarn
