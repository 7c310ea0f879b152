/*
 * Answers the wizard's calls at once from constants and a few stored values, without starting any
 * work. SetSelectedSpeaker stores the index with which Panel later picks a name, and regionCode
 * feeds both SelectedRegionCode and the speaker's Wi-Fi version in Panel. Calls that matter to a
 * caller checking the flow go through Record and can be read back with Calls.
 */
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "wizard/subsystems.h"

namespace tarn {

// Stands in for the catalogue, the USB engine, the network record and the supervisor so that
// the window can show every page and alert without them: fixed versions and speaker names, and
// a record of the calls.
class PreviewSubsystems : public UpdateSubsystems {
  public:
    PreviewSubsystems();

    bool UsbConnected() override { return true; }
    void QueueQueryVersions() override { Record("QueryVersions"); }
    void QueueQuerySlave() override { Record("QuerySlave"); }
    void EngineReset() override { Record("EngineReset"); }
    void SetEngineActive(bool) override {}
    void ClearEnginePause() override {}
    void ClearAllowFinish() override {}
    void StopUsbCommands() override {}
    void HandFirmwarePaths() override {}
    // Never busy, because StartDownloadJob only adds an entry, such as "StartDownloadJob 9" for
    // mask 9.
    bool DownloaderBusy() override { return false; }
    void ClearDownloadSucceeded() override {}
    void StartDownloadJob(int mask) override { Record("StartDownloadJob " + std::to_string(mask)); }
    void ResetDownloadState() override {}
    void DeleteFirmwareFiles() override { Record("DeleteFirmwareFiles"); }
    void ResetNetworkState() override { Record("ResetNetworkState"); }
    void RequestSubnetRefresh() override {}
    void SetSelectedSpeaker(int index) override { selectedSpeaker.store(index); }
    void SetSelectionConfirmed(bool) override {}
    std::array<std::string, 6> SpeakerNames() override { return names; }
    int SelectedRegionCode() override { return regionCode.load(); }
    void StartAddressSweep() override { Record("StartAddressSweep"); }
    void SetAbortUpdate() override {}
    int ApplyRegionChoice(int updateMask, int regionCode, int pickerIndex) override;
    void StartSupervisor() override {}
    void EvaluateUpdates() override { Record("EvaluateUpdates"); }
    PanelFacts Panel() override;

    std::vector<std::string> Calls();

    std::atomic<int> selectedSpeaker{0};
    std::atomic<int> regionCode{1};
    // Unlike the two atomics above, names and flags have no lock, so set them before another
    // thread can read them.
    std::array<std::string, 6> names{"Living room", "Kitchen", "", "", "", ""};
    VerificationFlags flags;

  private:
    void Record(const std::string& call);
    // Guards calls_. Record and Calls both take it, and Calls returns a copy so that the caller
    // reads without the lock.
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace tarn
