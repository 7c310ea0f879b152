#pragma once

#include <array>
#include <string>

#include "wizard/status_list.h"
#include "wizard/version_table.h"

namespace tarn {

// The facts of the other records that the page models show.
struct PanelFacts {
    VersionTableInputs versions;  // currentPage, updateMask and pickerIndex are the wizard's own
    VerificationFlags flags;
    std::string speakerName;  // speakerName[selectedSpeaker]
};

// What the page handlers and the alert follow-ups touch in the catalogue, the USB engine, the
// network record and the supervisor. The supervisor's integration implements it over the shared
// records; tests implement it with a recorder. Every call but EvaluateUpdates may come while the
// wizard holds its page lock: those must not call back into the Wizard on the same thread nor
// wait for a thread that does (StartSupervisor starts the thread and returns).
class UpdateSubsystems {
  public:
    virtual ~UpdateSubsystems() = default;

    // USB engine.
    virtual bool UsbConnected() = 0;
    virtual void QueueQueryVersions() = 0;
    virtual void QueueQuerySlave() = 0;
    virtual void EngineReset() = 0;
    virtual void SetEngineActive(bool active) = 0;
    virtual void ClearEnginePause() = 0;
    virtual void ClearAllowFinish() = 0;
    // Under the engine lock: empty the command queue, pause = 1, connected = 0.
    virtual void StopUsbCommands() = 0;

    // Downloader. HandFirmwarePaths gives the Wi-Fi path to the network record and the MCU and
    // DSP paths to the engine (SetImagePaths).
    virtual void HandFirmwarePaths() = 0;
    virtual bool DownloaderBusy() = 0;
    virtual void ClearDownloadSucceeded() = 0;
    virtual void StartDownloadJob(int updateMask) = 0;
    virtual void ResetDownloadState() = 0;
    virtual void DeleteFirmwareFiles() = 0;

    // Network record.
    virtual void ResetNetworkState() = 0;
    virtual void RequestSubnetRefresh() = 0;
    virtual void SetSelectedSpeaker(int index) = 0;
    virtual void SetSelectionConfirmed(bool confirmed) = 0;
    virtual std::array<std::string, 6> SpeakerNames() = 0;
    // Region code of speakerWifiVersion[selectedSpeaker].
    virtual int SelectedRegionCode() = 0;
    virtual void StartAddressSweep() = 0;
    virtual void SetAbortUpdate() = 0;

    // Catalogue: the mask after the user picked another region than the speaker's.
    virtual int ApplyRegionChoice(int updateMask, int regionCode, int pickerIndex) = 0;

    // Supervisor: start its thread (BeginWizard, while it does not run) and recompute the mask.
    virtual void StartSupervisor() = 0;
    virtual void EvaluateUpdates() = 0;

    virtual PanelFacts Panel() = 0;
};

}  // namespace tarn
