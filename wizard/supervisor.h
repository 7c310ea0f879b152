#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "catalogue/firmware_downloader.h"
#include "common/clock.h"
#include "common/config.h"
#include "network/wifi_updater.h"
#include "usb/transfer_stall.h"
#include "usb/update_engine.h"
#include "wizard/subsystems.h"
#include "wizard/wizard.h"

namespace tarn {

// The update supervisor: the thread that runs the step of the page shown every 200 ms, watches
// the USB link and the slave speaker, switches pages, shows progress and raises the alerts. It
// also gives the wizard its way to the three shared records (UpdateSubsystems) and lowers the
// countdowns of the four window timers (TimerTick), which a timer thread calls.
class Supervisor : public UpdateSubsystems {
  public:
    Supervisor(const Config& config, const Clock& clock, CUpdateEngine& engine,
               CFirmwareDownloader& downloader, CWifiUpdater& network);
    ~Supervisor() override;
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    // The wizard whose pages the supervisor drives; set before the wizard opens.
    void Attach(Wizard& wizard) { wizard_ = &wizard; }

    // Ends the supervisor threads: clears supervisorRunning, cuts every pause short and joins.
    // False when a thread needed longer than `bound` (it is joined all the same).
    bool Stop(std::chrono::milliseconds bound = std::chrono::milliseconds(10000));

    // --- the supervisor's own operations
    void SupervisorThread(int generation);
    void SupervisorStep();
    void GuideStep();
    void SpeakerFoundStep();
    // Which module the run updates, for the log.
    void LogChosenSpeaker() const;
    void BeginUsbPhase();

    // The countdown table: timer 1 every 10 ms, 2 every 100 ms, 3 every second, 4 every 10 s.
    void Timer1Tick();
    void Timer2Tick();
    void Timer3Tick();
    void Timer4Tick();
    CUpdateEngine& engine() { return engine_; }  // the engine whose countdown timer 1 lowers

    // --- UpdateSubsystems (supervisor_subsystems.cpp)
    bool UsbConnected() override;
    void QueueQueryVersions() override;
    void QueueQuerySlave() override;
    void EngineReset() override;
    void SetEngineActive(bool active) override;
    void ClearEnginePause() override;
    void ClearAllowFinish() override;
    void StopUsbCommands() override;
    void HandFirmwarePaths() override;
    bool DownloaderBusy() override;
    void ClearDownloadSucceeded() override;
    void StartDownloadJob(int updateMask) override;
    void ResetDownloadState() override;
    void DeleteFirmwareFiles() override;
    void ResetNetworkState() override;
    void RequestSubnetRefresh() override;
    void SetSelectedSpeaker(int index) override;
    void SetSelectionConfirmed(bool confirmed) override;
    std::array<std::string, 6> SpeakerNames() override;
    int SelectedRegionCode() override;
    void StartAddressSweep() override;
    void SetAbortUpdate() override;
    int ApplyRegionChoice(int updateMask, int regionCode, int pickerIndex) override;
    void StartSupervisor() override;
    void EvaluateUpdates() override;
    PanelFacts Panel() override;

  private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
        std::promise<void> finishing;  // kept when the thread's last step is done
        std::future<void> finished = finishing.get_future();
    };

    void ManifestStep();
    void DownloadStep();
    void WifiUpdateStep();
    void RebootStep();
    void MasterStep();
    void SlaveStep();
    // One speaker's checks as a status event shows them: the flags the engine clears when a
    // check fails, and the failure counters that end the update past 3.
    struct CheckedSpeaker {
        const char* name;  // "master" or "slave"
        Checker checker;
        bool alertBeforePause;
    };
    CheckedSpeaker Master();
    CheckedSpeaker Slave();
    // An image that could not be read ends the update (alert 104); true when it did.
    bool StoppedByImageError();
    // Shows a taken status event and, after a failed check, the failure alert; false when the
    // step was halted meanwhile.
    bool ShowStatusEvent(const CheckedSpeaker& speaker);
    void AlertPastFailureLimit(const CheckedSpeaker& speaker);
    void CompleteStep();
    void SweepStep();
    void WatchLink();

    // Alert 101 in the wording of the page it is raised on.
    void RaiseUnFindSpeaker(const char* why);
    // Takes the engine's status event: cleared in the same step as it is read, so an event
    // that arrives while the list is drawn waits for the next step instead of being wiped out.
    // The list drawn for the taken event still shows it (statusEventShown_).
    bool TakeStatusEvent();
    // Sleeps unless the supervisor is being stopped.
    void Pause(Clock::Millis design);
    bool Current(int generation) const;
    // The supervisor was stopped or the window is closing: a step ends where it stands.
    bool Halted() const;
    // Installed versions of the master and the selected speaker's Wi-Fi module.
    FirmwareVersion MasterMcu() const;
    FirmwareVersion MasterDsp() const;
    std::array<std::uint8_t, 4> SelectedWifiVersion() const;

    const Config& config_;
    const Clock& clock_;
    CUpdateEngine& engine_;
    // Supervisor thread only.
    SpeakerSilenceWatch speakerSilence_;
    // A download failure whose 301 was closed without an answer: kept for the report of the
    // close, not raised again (until a new job clears `failed`).
    bool downloadFailureStands_ = false;
    CFirmwareDownloader& downloader_;
    CWifiUpdater& network_;
    Wizard* wizard_ = nullptr;

    StopFlag stopping_;
    // 1 while the supervisor draws the list for a status event it took (supervisor thread).
    std::atomic<int> statusEventShown_{0};
    std::atomic<int> generation_{0};
    std::mutex workersMutex_;
    std::list<std::unique_ptr<Worker>> workers_;
};

}  // namespace tarn
