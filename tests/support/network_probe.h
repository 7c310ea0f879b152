/*
 * Each accessor hands out a reference to the atomic inside the given updater, not a copy, so a
 * store through it is seen by whichever thread next loads that field. The probe holds no state,
 * and a reference lasts only as long as its updater. Since the fields are private, CWifiUpdater
 * has to name this struct as a friend.
 */
#pragma once

#include <atomic>

#include "network/wifi_updater.h"

namespace tarn {

// Reaches the network record's private fields, for tests that set a request or a result the
// way its writer thread would (the worker, the Wi-Fi update, the supervisor's timers).
struct NetworkProbe {
    static std::atomic<int>& abortUpdate(CWifiUpdater& u) { return u.abortUpdate_; }
    static std::atomic<int>& discoverRequest(CWifiUpdater& u) { return u.discoverRequest_; }
    static std::atomic<int>& firmwareFileFailed(CWifiUpdater& u) { return u.firmwareFileFailed_; }
    static std::atomic<int>& flashCountdown(CWifiUpdater& u) { return u.flashCountdown_; }
    static std::atomic<int>& pingRequest(CWifiUpdater& u) { return u.pingRequest_; }
    // A bool, unlike its int neighbours: the reference type must match the field's atomic type
    // exactly or this does not compile.
    static std::atomic<bool>& primeArpCache(CWifiUpdater& u) { return u.primeArpCache_; }
    static std::atomic<int>& rebootCountdown(CWifiUpdater& u) { return u.rebootCountdown_; }
    static std::atomic<int>& reconnectCountdown(CWifiUpdater& u) { return u.reconnectCountdown_; }
    static std::atomic<int>& refreshSubnetRequest(CWifiUpdater& u) {
        return u.refreshSubnetRequest_;
    }
    static std::atomic<int>& selectedSpeaker(CWifiUpdater& u) { return u.selectedSpeaker_; }
    static std::atomic<int>& selectionConfirmed(CWifiUpdater& u) { return u.selectionConfirmed_; }
    // A store here leaves selectedSpeaker_ as it was; a test needing both sets both.
    static std::atomic<int>& speakerCount(CWifiUpdater& u) { return u.speakerCount_; }
    static std::atomic<int>& speakerSearched(CWifiUpdater& u) { return u.speakerSearched_; }
    static std::atomic<int>& updateRequest(CWifiUpdater& u) { return u.updateRequest_; }
    static std::atomic<int>& webCheckFailed(CWifiUpdater& u) { return u.webCheckFailed_; }
    static std::atomic<int>& wifiProgress(CWifiUpdater& u) { return u.wifiProgress_; }
};

}  // namespace tarn
