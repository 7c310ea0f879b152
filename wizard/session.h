#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "catalogue/firmware_downloader.h"
#include "common/clock.h"
#include "common/config.h"
#include "network/network_facts.h"
#include "network/network_worker.h"
#include "network/wifi_updater.h"
#include "usb/hid_backend.h"
#include "usb/update_engine.h"
#include "wizard/report.h"
#include "wizard/session_hooks.h"
#include "wizard/supervisor.h"
#include "wizard/wizard.h"
#include "wizard/wizard_timers.h"
#include "wizard/wizard_view.h"

namespace tarn {

// What a front end chooses for one run of the wizard.
struct SessionSetup {
    Config config;
    const Clock* clock = &Clock::Real();
    std::shared_ptr<HidBackend> backend;  // real HID, or the emulated-device socket
    NetworkFacts* facts = nullptr;        // the PC's network, or a simulated one
    std::string workingFolder;            // empty: the private per-user cache folder
    std::string settingsPath;             // empty: SettingsPath() ($XDG_DATA_HOME/TarnWirelessTemp)
    // Where the update report goes, under the settings file's name: empty: StateFolder()
    // ($XDG_STATE_HOME/tarn-update), made private when missing and refused (no report) when
    // it is not a private folder of this user's.
    std::string reportFolder;
    std::string caFile;        // empty: the system's certificates
    bool largeLayout = false;  // the window's large layout (screens wider than 1920 pixels)
    // Where the update lock is asked for: the login manager (system bus) and the desktop portal
    // (session bus).
    UpdateInhibitor::Options updateLock;
};

// One run of the wizard, whatever draws it. The constructor builds the process-wide objects in
// their order: the USB engine (started: link opened, sender running), the firmware downloader,
// the network state (settings path, ResetState, LoadSettings) and its worker. Open() is the
// window's opening, Close() its destruction. Single-instance refusal comes before (see
// single_instance.h).
//
// A front end: builds the session, calls Open(view) once its view can take calls, passes the
// user's clicks to wizard() (OnNext, OnBack, OnUpdate, OnClose, OnLink, OnRegionDropDown,
// OnRegionChange), and when the view's Close() was called (or the user closes the window)
// ends its loop and calls Close(). The view must release an AskAlert still waiting when it is
// closed.
class WizardSession {
  public:
    explicit WizardSession(SessionSetup setup);
    ~WizardSession();  // Close() when the front end did not
    WizardSession(const WizardSession&) = delete;
    WizardSession& operator=(const WizardSession&) = delete;

    // False when the HID transport could not be created (the wizard still runs; it will not
    // find the speaker).
    bool UsbStarted() const { return usbStarted_; }

    // Window opening: lgIndex, the four timers, BeginWizard and page 0. The wizard draws into
    // `view` through SessionHooks (update lock during the update, permission notice), whose
    // notices reach view.ShowNotice.
    void Open(WizardView& view);

    // Window destruction: the run flags cleared, the supervisor's pass in progress ended, the
    // update report written, the USB link released; then every other thread joined, each
    // within `bound`. Not to be called on the supervisor thread (a window closes on its own).
    // Returns the report's path (empty when it could not be written). Calls after the first do
    // nothing and return the same.
    std::string Close(std::chrono::milliseconds bound = std::chrono::milliseconds(10000));
    // What became of the report at Close: where it went, or where it would have gone and why
    // it did not.
    const ReportOutcome& report() const { return report_; }
    // The folder the report goes to at Close.
    std::string ReportFolder() const;

    bool IsOpen() const { return wizard_ != nullptr; }
    // Whether the update lock is wanted now (an update runs): a front end refuses a logout
    // then. Any thread; false before Open.
    bool UpdateLockWanted() const { return hooks_ && hooks_->LockWanted(); }
    Wizard& wizard() { return *wizard_; }
    // What the wizard's handlers reach (after Open), e.g. for the speaker picked in an alert.
    UpdateSubsystems& subsystems() { return *supervisor_; }
    CUpdateEngine& engine() { return *engine_; }
    CFirmwareDownloader& downloader() { return *downloader_; }
    CWifiUpdater& network() { return *network_; }
    const Config& config() const { return setup_.config; }
    int lgIndex() const { return lgIndex_; }
    std::string settingsPath() const { return network_->SettingsPath(); }

    // What the report would hold now.
    ReportSnapshot Snapshot() const;

  private:
    SessionSetup setup_;
    int lgIndex_ = 0;
    bool usbStarted_ = false;
    std::unique_ptr<CUpdateEngine> engine_;
    std::unique_ptr<CFirmwareDownloader> downloader_;
    std::unique_ptr<CWifiUpdater> network_;
    std::unique_ptr<NetworkWorker> worker_;
    std::unique_ptr<Supervisor> supervisor_;
    std::unique_ptr<Wizard> wizard_;
    std::unique_ptr<WizardTimers> timers_;
    std::unique_ptr<UpdateInhibitor> updateLock_;
    std::unique_ptr<SessionHooks> hooks_;  // the view the wizard draws into
    bool closed_ = false;
    ReportOutcome report_;
};

}  // namespace tarn
