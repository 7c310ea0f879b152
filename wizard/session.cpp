#include "wizard/session.h"

#include <ctime>
#include <filesystem>

#include "common/log.h"
#include "common/xdg_paths.h"

#include "network/utf.h"
#include "wizard/settings.h"

namespace tarn {

WizardSession::WizardSession(SessionSetup setup) : setup_(std::move(setup)) {
    const Clock& clock = *setup_.clock;
    engine_ = std::make_unique<CUpdateEngine>(setup_.backend, clock);
    usbStarted_ = engine_->EngineStart();
    // No folder given: the private per-user one, or none at all when it is unsafe.
    downloader_ = std::make_unique<CFirmwareDownloader>(
        setup_.config, setup_.workingFolder.empty()
                           ? std::nullopt
                           : std::optional<std::string>(setup_.workingFolder));
    if (!setup_.caFile.empty()) downloader_->SetCaFile(setup_.caFile);
    network_ = std::make_unique<CWifiUpdater>(setup_.config, clock, *setup_.facts);
    network_->SetSettingsPath(setup_.settingsPath.empty() ? SettingsPath() : setup_.settingsPath);
    network_->ResetState();
    LoadSettings(network_->SettingsPath(), lgIndex_);
    worker_ = std::make_unique<NetworkWorker>(*network_);
    worker_->Start();
}

WizardSession::~WizardSession() {
    Close();
    // The timers and the supervisor reach the wizard: they go first.
    timers_.reset();
    supervisor_.reset();
    wizard_.reset();
    hooks_.reset();
}

void WizardSession::Open(WizardView& view) {
    if (wizard_) return;
    supervisor_ = std::make_unique<Supervisor>(setup_.config, *setup_.clock, *engine_, *downloader_,
                                               *network_);
    updateLock_ = std::make_unique<UpdateInhibitor>(setup_.updateLock);
    hooks_ =
        std::make_unique<SessionHooks>(view, *engine_, setup_.backend, *updateLock_, *setup_.clock);
    wizard_ = std::make_unique<Wizard>(setup_.config, *supervisor_, *hooks_);
    supervisor_->Attach(*wizard_);
    wizard_->lgIndex.store(lgIndex_);
    wizard_->largeLayout = setup_.largeLayout;
    timers_ = std::make_unique<WizardTimers>(*supervisor_, *setup_.clock);
    wizard_->Open();
}

ReportSnapshot WizardSession::Snapshot() const {
    ReportSnapshot s;
    if (wizard_) {
        s = wizard_->ReportWindowState();
    } else {
        s.lgIndex = lgIndex_;
    }
    const CWifiUpdater& n = *network_;
    s.selectedSpeaker = n.selectedSpeaker();
    const SpeakerTable table = n.Speakers();
    for (std::size_t i = 0; i < kSpeakerSlots; ++i) {
        s.speakerIp[i] = table.speakerIp[i];
        s.speakerMac[i] = table.speakerMac[i];
        s.speakerName[i] = EncodeUtf8(table.speakerName[i]);
        s.speakerWifiVersion[i] = table.speakerWifiVersion[i];
    }
    s.uploadDone = n.uploadDone() ? 1 : 0;
    s.wifiLog = n.WifiLog();
    s.updateCountdown = n.updateCountdown();
    s.speakerSearched = n.speakerSearched() ? 1 : 0;
    s.valid = downloader_->valid.load();
    s.failed = downloader_->failed.load();
    const CUpdateEngine& e = *engine_;
    s.connected = e.connected() ? 1 : 0;
    s.slaveState = e.slaveState();
    s.retries = e.retries();
    const ImageChecks master = e.Checks(Checker::Master);
    const ImageChecks slave = e.Checks(Checker::Slave);
    s.mcuVerifyFailures = master.mcuFailures;
    s.dspVerifyFailures = master.dspFailures;
    s.slaveMcuFailures = slave.mcuFailures;
    s.slaveDspFailures = slave.dspFailures;
    return s;
}

std::string WizardSession::ReportFolder() const {
    return setup_.reportFolder.empty() ? StateFolder() : setup_.reportFolder;
}

std::string WizardSession::Close(std::chrono::milliseconds bound) {
    if (closed_) return report_.written ? report_.path : "";
    closed_ = true;
    // 1. The run flags: the sender, the network worker and the supervisor end on their next
    // check.
    engine_->RequestStop();
    network_->RequestStop();
    if (wizard_) {
        // An alert still open is released by the view's close: its follow-up must not run.
        wizard_->closeRequested.store(1);
        wizard_->supervisorRunning.store(0);
    }
    // The supervisor's pass in progress ends first (bounded), so that the report reads the
    // state its last step left and not a step half done.
    if (supervisor_) supervisor_->Stop(bound);
    // No page changes after it: the update lock goes, and no notice comes any more.
    if (hooks_) hooks_->Stop();
    // 2. The report, under the settings file's own name in the report folder. A state folder
    // that is not this user's own private one gets nothing written through it.
    const std::string folder = ReportFolder();
    std::string folderError;
    if (setup_.reportFolder.empty()) PrivateStateFolder(&folderError);
    const std::string base =
        folder + "/" + std::filesystem::path(network_->SettingsPath()).filename().string();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (!folderError.empty())
        report_ = {false, ReportPath(base, local), "report folder refused: " + folderError};
    else
        report_ = WriteUpdateReport(base, Snapshot(), local);
    if (report_.written)
        log::Info("update report written to {}", report_.path);
    else
        log::Error("the update report {} could not be written: {}", report_.path, report_.error);
    // 3. The USB link released (the sender joined with it).
    engine_->EngineStop();
    // Then every thread joined before the objects it uses go.
    if (timers_) timers_->Stop();
    worker_->Stop(bound);
    return report_.written ? report_.path : "";
}

}  // namespace tarn
