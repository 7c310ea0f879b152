#include "wizard/supervisor.h"

#include <cstdio>
#include <string>

#include "catalogue/regions.h"
#include "catalogue/update_mask.h"
#include "common/log.h"
#include "common/thread_name.h"
#include "network/utf.h"
#include "usb/report_protocol.h"
#include "wizard/failure_reasons.h"
#include "wizard/page_content.h"

namespace tarn {

using namespace std::chrono_literals;
namespace {

constexpr Clock::Millis kLoopPause{200};
constexpr Clock::Millis kStatusPause{3000};
// Time given to a queued query before DownloadStep reads whether the link still stands.
constexpr Clock::Millis kLinkSettle{50};

// The end of a long log text, enough to show the last answers.
std::string LogTail(const std::string& text) {
    // A text of exactly 300 bytes is returned whole; one of 1000 bytes becomes "..." and its last
    // 300, which may start in the middle of a line.
    constexpr std::size_t kTail = 300;
    return text.size() <= kTail ? text : "..." + text.substr(text.size() - kTail);
}

// Where a failure was met, for the log: "error 101 on page 6".
std::string ErrorOnPage(int code, WizardPage page) {
    return "error " + std::to_string(code) + " on page " + std::to_string(PageNumber(page));
}

}  // namespace

// The records are held by reference, so they must outlive the supervisor and its threads. No
// thread runs until StartSupervisor.
Supervisor::Supervisor(const Config& config, const Clock& clock, CUpdateEngine& engine,
                       CFirmwareDownloader& downloader, CWifiUpdater& network)
    : config_(config), clock_(clock), engine_(engine), downloader_(downloader), network_(network) {}

// The threads use this object's members, so they are joined before any member is destroyed.
Supervisor::~Supervisor() {
    Stop();
}

bool Supervisor::Stop(std::chrono::milliseconds bound) {
    stopping_.Set();
    generation_.fetch_add(1);
    if (wizard_) wizard_->supervisorRunning.store(0);
    // A manifest fetch in progress (a trickling server) must not hold the close up.
    downloader_.CancelTransfers();
    std::list<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard<std::mutex> lock(workersMutex_);
        workers.swap(workers_);
    }
    bool inTime = true;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (auto& worker : workers) {
        inTime = worker->finished.wait_until(deadline) == std::future_status::ready && inTime;
        // Nothing the thread uses is freed under it: it is joined even when late.
        if (worker->thread.joinable()) worker->thread.join();
    }
    return inTime;
}

// The wizard_ test must stand before Halted(), which dereferences it.
bool Supervisor::Current(int generation) const {
    return generation_.load() == generation && wizard_ && !Halted();
}

bool Supervisor::TakeStatusEvent() {
    // The mark stays at 1 until ShowStatusEvent has drawn the list, because the engine's own event
    // is already cleared by then.
    if (!engine_.TakeStatusEvent()) return false;
    statusEventShown_.store(1);
    return true;
}

bool Supervisor::Halted() const {
    return stopping_.IsSet() || wizard_->supervisorRunning.load() == 0 ||
           wizard_->closeRequested.load() == 1;
}

void Supervisor::Pause(Clock::Millis design) {
    // Only stopping_ cuts the sleep short. A closing window or a cleared supervisorRunning is
    // noticed afterwards, which is why steps test Halted() after a pause.
    clock_.SleepUnless(design, stopping_);
}

void Supervisor::StartSupervisor() {
    if (stopping_.IsSet() || !wizard_) return;
    // Runs under the wizard's page lock: only threads that have ended are joined here. A thread
    // of an earlier run sees the new generation and ends at its next check.
    const int generation = generation_.fetch_add(1) + 1;
    std::lock_guard<std::mutex> lock(workersMutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    auto worker = std::make_unique<Worker>();
    Worker* raw = worker.get();
    raw->thread = std::thread([this, generation, raw] {
        NameThisThread("supervisor");
        SupervisorThread(generation);
        raw->done.store(true);
        raw->finishing.set_value();
    });
    workers_.push_back(std::move(worker));
}

void Supervisor::SupervisorThread(int generation) {
    while (Current(generation)) {
        SupervisorStep();
        // Checked again because a step can last long or end the run itself: CompleteStep clears
        // supervisorRunning, and the link must not be watched after that.
        if (!Current(generation)) break;
        WatchLink();
        Pause(kLoopPause);
    }
}

void Supervisor::RaiseUnFindSpeaker(const char* why) {
    log::Failure(ErrorOnPage(101, wizard_->currentPage()), why, DescribeUsbLink(engine_));
    wizard_->RaiseAlert(AlertKind::UnFindSpeaker, UnFindSpeakerBullets(wizard_->currentPage()));
}

void Supervisor::WatchLink() {
    using P = WizardPage;
    Wizard& w = *wizard_;
    WizardPage page = w.currentPage();
    // Lost USB commands.
    if (engine_.retries() > 5 && engine_.active()) {
        if (page == P::MasterUpgrade) {
            RaiseUnFindSpeaker("the master speaker stopped answering over USB");
            engine_.ArmLinkLossCountdown(60);
        } else {
            engine_.ForgiveRetries();
            if (page == P::LeftUpgrade) {
                RaiseUnFindSpeaker("the master speaker stopped answering over USB");
                engine_.ArmLinkLossCountdown(60);
            }
        }
    }
    page = w.currentPage();
    // The speaker owes a report that it does not repeat: after a bounded silence the update
    // has failed, where it would otherwise wait on this page for ever.
    if (page == P::MasterUpgrade || page == P::LeftUpgrade) {
        if (auto awaited = speakerSilence_.Check(engine_, clock_.NowMs())) {
            log::Failure("USB update on page " + std::to_string(PageNumber(page)),
                         "the speaker stopped reporting its progress",
                         "it did not send " + *awaited + " within " +
                             std::to_string(kSpeakerSilenceLimit.count() / 1000) + " s");
            speakerSilence_.Reset();
            w.RaiseAlert(AlertKind::UpdateUnsuccessful);
            page = w.currentPage();
        }
    } else {
        speakerSilence_.Reset();
    }
    if (page <= P::VersionCompare) return;
    if (engine_.lostCountdown() == 0 && !engine_.connected() && page < P::UpgradeComplete) {
        if ((page == P::Download || page == P::MasterUpgrade) && !engine_.slaveStarted())
            RaiseUnFindSpeaker("the USB connection to the master speaker was lost");
        engine_.ArmLinkLossCountdown(5);
    }
    if (w.currentPage() == P::LeftUpgrade && engine_.slaveWatchdog() == 0) {
        engine_.ArmSlaveWatchdog(1);
        if (engine_.removed()) {
            RaiseUnFindSpeaker(
                "the master speaker was unplugged while the slave speaker was being updated");
            if (engine_.present()) engine_.ClearRemoval();
            engine_.ArmSlaveWatchdog(15);
        } else if (engine_.slaveState() == kSlaveStateDisconnected) {
            log::Failure(ErrorOnPage(102, WizardPage::LeftUpgrade),
                         "the slave speaker lost its connection to the master speaker while it "
                         "was being updated",
                         DescribeUsbLink(engine_));
            w.RaiseAlert(AlertKind::LeftSpeakerDisconnected);
            engine_.ArmSlaveWatchdog(15);
        }
        engine_.QueueCommand(kCmdQuerySlave);
    }
}

void Supervisor::SupervisorStep() {
    using P = WizardPage;
    // The page is read once, so exactly one step runs per pass even if the page changes meanwhile.
    // Pages without a case, such as the version comparison, have no work here.
    const WizardPage page = wizard_->currentPage();
    if (IsGuidePage(page)) return GuideStep();
    switch (page) {
        case P::ReadJson:
            return ManifestStep();
        case P::Download:
            return DownloadStep();
        case P::WifiUpgrade:
            return WifiUpdateStep();
        case P::WifiReboot:
            return RebootStep();
        case P::MasterUpgrade:
            return MasterStep();
        case P::LeftUpgrade:
            return SlaveStep();
        case P::UpgradeComplete:
            return CompleteStep();
        case P::IpSearch:
            return SweepStep();
        default:
            return;
    }
}

void Supervisor::GuideStep() {
    Wizard& w = *wizard_;
    const bool present = engine_.present();
    const bool connected = engine_.connected();
    const bool slaveLost = engine_.slaveState() == kSlaveStateDisconnected;
    if (w.guideCountdown.load() != 0) {
        if (present && !slaveLost && connected) SpeakerFoundStep();
        return;
    }
    if (w.currentPage() != WizardPage::Guide6) return;
    if (present && connected) {
        if (slaveLost) {
            log::Failure(ErrorOnPage(102, WizardPage::Guide6),
                         "the master speaker reports the slave speaker as not connected",
                         DescribeUsbLink(engine_));
            w.RaiseAlert(AlertKind::LeftSpeakerDisconnected);
        } else if (network_.TakeDiscoverFailed()) {
            const std::string searched = LogTail(network_.WifiLog());
            log::Failure(
                ErrorOnPage(201, WizardPage::Guide6), "no speaker answered on the local network",
                std::to_string(network_.speakerCount()) + " found; " +
                    (searched.empty() ? "the search logged nothing" : "search log: " + searched));
            w.RaiseAlert(AlertKind::UnFindSpeakerInNetwork);
        }
    } else {
        log::Failure(ErrorOnPage(101, WizardPage::Guide6), "no speaker was found on USB",
                     DescribeUsbLink(engine_));
        w.RaiseAlert(AlertKind::UnFindSpeaker, BulletStyle::Round);
    }
    w.guideCountdown.store(GuideTicks(30s));  // the search goes on
}

void Supervisor::SpeakerFoundStep() {
    Wizard& w = *wizard_;
    if (w.stepCountdown.load() != 0) return;
    if (network_.discoverRequest()) {
        w.stepCountdown.store(StepTicks(1s));
        return;
    }
    engine_.QueueCommand(kCmdQuerySlave);
    if (network_.speakerCount() > 1) {
        log::Info("{} speakers found on the network: the user picks one", network_.speakerCount());
        w.RaiseAlert(AlertKind::SpeakerChoice);
    }
    if (Halted()) return;
    if (!network_.selectionConfirmed()) return;
    LogChosenSpeaker();
    network_.SetWebOrigin();
    w.pickerIndex.store(PickerIndexForRegion(SelectedWifiVersion()[3]));
    if (engine_.slaveState() != kSlaveStateDisconnected) w.GoToPage(WizardPage::ReadJson);
    w.stepCountdown.store(StepTicks(1s));
}

void Supervisor::LogChosenSpeaker() const {
    const int index = network_.selectedSpeaker();
    if (index < 0 || index >= kSpeakerSlots) return;
    const SpeakerTable table = network_.Speakers();
    const auto slot = static_cast<std::size_t>(index);
    log::Info("speaker: \"{}\" at {}, MAC {}; master on USB, slave {}",
              EncodeUtf8(table.speakerName[slot]), table.speakerIp[slot], table.speakerMac[slot],
              engine_.slaveState() == kSlaveStateDisconnected ? "not connected" : "connected");
}

// Calls back into the wizard, so it must not run under the page lock.
void Supervisor::EvaluateUpdates() {
    Wizard& w = *wizard_;
    // Bytes 0 to 2 are the version and byte 3 is the region code; without a valid selection all
    // four are 0.
    const auto wifi = SelectedWifiVersion();
    const int mask = downloader_.ComputeUpdateMask(MasterMcu(), MasterDsp(),
                                                   FirmwareVersion{wifi[0], wifi[1], wifi[2]},
                                                   wifi[3], w.pickerIndex.load());
    w.updateMask.store(mask);
    // The Update button follows the mask when the version page is shown.
    w.UpdateSpeakerTitle();
    network_.RequestPing();
}

void Supervisor::BeginUsbPhase() {
    Wizard& w = *wizard_;
    w.shownProgress.store(0);
    w.ShowProgress(0);
    const int items = w.updateMask.load() & kUpdateSpeakers;
    if (items == 0) {
        w.GoToPage(WizardPage::UpgradeComplete);
        w.stepCountdown.store(StepTicks(3s));
        return;
    }
    engine_.BeginUpdate(items);
    w.GoToPage(WizardPage::MasterUpgrade);
    engine_.QueueCommand(kCmdStartUpdate);
    w.stepCountdown.store(StepTicks(10s));
}

void Supervisor::ManifestStep() {
    Wizard& w = *wizard_;
    if (w.stepCountdown.load() != 0) return;
    log::Info("manifest: reading {}", config_.manifestUrl);
    downloader_.FetchManifest(config_.manifestUrl);
    if (Halted()) return;
    if (downloader_.valid.load() == 1) {
        EvaluateUpdates();
        w.GoToPage(WizardPage::VersionCompare);
        return;
    }
    if (downloader_.toolExpired.exchange(0) == 1) {
        log::Failure(ErrorOnPage(302, WizardPage::ReadJson),
                     "this version of the update tool has expired: a newer one is needed",
                     "the manifest at " + config_.manifestUrl + " says so");
        w.ShowAlert(AlertKind::UpdateToolAvailable);
        w.TraceAlert(AlertKind::UpdateToolAvailable);
    } else {
        // The status is for the user too: a 407 asks them for the proxy's login, a 404 for
        // the address in the settings.
        const int status = downloader_.LastHttpStatus();
        const std::string why = downloader_.LastFailure();
        log::Failure(
            ErrorOnPage(301, WizardPage::ReadJson),
            "the list of firmware could not be read from the update server" +
                (status >= 400 ? " (HTTP status " + std::to_string(status) + ")" : std::string()),
            why.empty() ? "no valid manifest at " + config_.manifestUrl : why);
        w.RaiseAlert(AlertKind::UnableToReachServer);
    }
    w.stepCountdown.store(StepTicks(1s));
}

void Supervisor::DownloadStep() {
    Wizard& w = *wizard_;
    if (w.stepCountdown.load() <= 0) {
        w.stepCountdown.store(StepTicks(500ms));
        const int progress = downloader_.progress.load();
        if (progress != w.shownProgress.load()) {
            w.shownProgress.store(progress);
            w.ShowProgress(progress, PercentCapOfPage(WizardPage::Download));
        }
        const bool failed = downloader_.failed.load() == 1;
        if (!failed) downloadFailureStands_ = false;
        if (failed && !downloadFailureStands_) {
            // Taken before the alert: a failure set while it is open comes in the next step.
            downloader_.failed.store(0);
            char details[64];
            std::snprintf(details, sizeof details, "items 0x%02X, progress %d per mille",
                          static_cast<int>(downloader_.jobMask.load()),
                          downloader_.progress.load());
            log::Failure(ErrorOnPage(301, WizardPage::Download),
                         "the firmware could not be downloaded", details);
            if (w.RaiseAlert(AlertKind::UnableToReachServer)) {
                // Closed without an answer: the run ends on this failure, and its report says
                // so. It is not raised again while it stands.
                downloader_.failed.store(1);
                downloadFailureStands_ = true;
            }
            w.stepCountdown.store(StepTicks(1s));
        }
        return;
    }
    if (downloader_.succeeded.load() != 1) return;
    engine_.QueueCommand(kCmdQuerySlave);
    Pause(kLinkSettle);
    if (Halted() || !engine_.connected()) return;  // the link watch raises 101 in time
    downloader_.succeeded.store(0);
    w.shownProgress.store(0);
    w.ShowProgress(0);
    if ((w.updateMask.load() & kUpdateWifiAny) != 0) {
        network_.RequestWifiUpdate();
        w.GoToPage(WizardPage::WifiUpgrade);
    } else {
        BeginUsbPhase();
    }
}

void Supervisor::WifiUpdateStep() {
    Wizard& w = *wizard_;
    // The image could not be read: nothing went to the module.
    if (network_.TakeFirmwareFileFailed()) {
        network_.AbortWifiUpdate();
        log::Failure(ErrorOnPage(202, WizardPage::WifiUpgrade),
                     "the Wi-Fi firmware file could not be read, so nothing was sent",
                     DescribeWifiImage(network_));
        w.RaiseAlert(AlertKind::DataTransmissionFail);
        return;
    }
    const int progress = network_.wifiProgress();
    if (w.stepCountdown.load() <= 0) {
        if (network_.rebootCountdown() == 0) {  // the module is back already
            w.shownProgress.store(0);
            w.ShowProgress(0);
            BeginUsbPhase();
            // The rest is page 10's: it would show the Wi-Fi progress on the USB page, or
            // switch to page 11 under a running USB update.
            return;
        }
        if (progress < 400) {
            if (w.shownProgress.load() < 400) w.shownProgress.fetch_add(3);
            w.stepCountdown.store(StepTicks(500ms));
            w.ShowProgress(w.shownProgress.load(), PercentCapOfPage(WizardPage::WifiUpgrade));
        } else if (progress < 1000) {
            w.stepCountdown.store(StepTicks(500ms));
            w.shownProgress.store(progress);
            w.ShowProgress(progress, PercentCapOfPage(WizardPage::WifiUpgrade));
            if (network_.updateCountdown() > 31 && network_.wifiProgress() > 500)
                network_.ShortenUploadCountdown(30);
        } else {
            w.stepCountdown.store(StepTicks(200ms));
            w.shownProgress.store(0);
            w.ShowProgress(0);
            w.GoToPage(WizardPage::WifiReboot);
            return;
        }
        if (w.shownProgress.load() > 300 && network_.pingRequest() &&
            network_.pingFailures() >= 3 && network_.wifiProgress() < 500) {
            log::Failure(ErrorOnPage(202, WizardPage::WifiUpgrade),
                         "the speaker stopped answering on the network while it received the "
                         "Wi-Fi firmware",
                         DescribeWifiUpdate(network_));
            w.RaiseAlert(AlertKind::DataTransmissionFail);
        }
        return;
    }
    const int t = network_.updateCountdown();
    if (t > 0) {
        if ((t <= 30 && progress <= 500) || (t <= 18 && progress < 750)) {
            network_.AbortWifiUpdate();
            log::Failure(ErrorOnPage(202, WizardPage::WifiUpgrade),
                         "the Wi-Fi firmware update did not move on in time",
                         DescribeWifiUpdate(network_));
            w.RaiseAlert(AlertKind::DataTransmissionFail);
        }
    } else if (progress >= 500 && progress <= 1000) {
        // The module's address is pinged on each such pass; its answer decides nothing.
        network_.PingHost(network_.SelectedSpeakerIp());
        if (network_.TakeWebCheckFailed()) {
            network_.AbortWifiUpdate();
            log::Failure(ErrorOnPage(202, WizardPage::WifiUpgrade),
                         "the speaker stopped answering on the network while it wrote the Wi-Fi "
                         "firmware",
                         DescribeWifiUpdate(network_));
            w.RaiseAlert(AlertKind::DataTransmissionFail);
        }
    }
}

void Supervisor::RebootStep() {
    Wizard& w = *wizard_;
    if (w.stepCountdown.load() <= 0) {
        w.stepCountdown.store(StepTicks(500ms));
        const int shown = 2 * (500 - network_.rebootCountdown());
        w.shownProgress.store(shown);
        w.ShowProgress(shown);
        if (shown / 10 > 50) engine_.AllowTraffic(true);  // USB traffic allowed again
        if (network_.rebootCountdown() == 0) {
            w.shownProgress.store(0);
            w.ShowProgress(0);
            BeginUsbPhase();
            return;
        }
    }
    if (w.currentPage() != WizardPage::WifiReboot || network_.reconnectCountdown() != 0) return;
    if (network_.TakeSpeakerSearched()) {
        log::Failure(ErrorOnPage(205, WizardPage::WifiReboot),
                     "the speaker was not found on the network again after its restart",
                     DescribeWifiUpdate(network_));
        w.RaiseAlert(AlertKind::SpeakerConnectionLost);
    } else {
        log::Failure(ErrorOnPage(203, WizardPage::WifiReboot),
                     "the speaker did not come back on the network after its restart",
                     DescribeWifiUpdate(network_));
        w.RaiseAlert(AlertKind::WiFiConnectionLost);
        network_.ArmReconnectCountdown(120);
    }
}

Supervisor::CheckedSpeaker Supervisor::Master() {
    return {.name = "master", .checker = Checker::Master, .alertBeforePause = false};
}

Supervisor::CheckedSpeaker Supervisor::Slave() {
    return {.name = "slave", .checker = Checker::Slave, .alertBeforePause = true};
}

bool Supervisor::StoppedByImageError() {
    if (!engine_.TakeImageError()) return false;
    Wizard& w = *wizard_;
    log::Failure(ErrorOnPage(104, w.currentPage()), "a firmware file could not be read",
                 DescribeImageFiles(engine_));
    w.RaiseAlert(AlertKind::UpdateUnsuccessful);
    return true;
}

// Draws the list up to three times: with the event, with the failed check, and with the flags as
// they stand at the end.
bool Supervisor::ShowStatusEvent(const CheckedSpeaker& speaker) {
    Wizard& w = *wizard_;
    w.UpdateStatusList();
    statusEventShown_.store(0);
    Pause(kStatusPause);
    if (Halted()) return false;
    // Read after the pause, so a check that fails while the event is on show is caught as well.
    const ImageChecks checks = engine_.Checks(speaker.checker);
    if (!checks.mcuOk || !checks.dspOk) {
        // Drawn before the failed flags are cleared, or the failure would never appear in the
        // list.
        w.UpdateStatusList();
        engine_.ClearFailedChecks(speaker.checker);
        // The design shows the master's failed check for the pause before its alert, and
        // raises the slave's alert at once with the pause after it; the texts are the same.
        if (!speaker.alertBeforePause) {
            Pause(kStatusPause);
            if (Halted()) return false;
        }
        AlertPastFailureLimit(speaker);
        if (speaker.alertBeforePause) Pause(kStatusPause);
        if (Halted()) return false;
    }
    w.UpdateStatusList();
    return true;
}

void Supervisor::AlertPastFailureLimit(const CheckedSpeaker& speaker) {
    Wizard& w = *wizard_;
    const ImageChecks checks = engine_.Checks(speaker.checker);
    auto alert = [&](int failures, int item, const char* image) {
        log::Failure(ErrorOnPage(104, w.currentPage()),
                     std::string("the ") + speaker.name + " speaker could not verify the new " +
                         image + " firmware",
                     "its checksum failed " + std::to_string(failures) + " times; " +
                         DescribeUsbLink(engine_));
        engine_.ClearFailureCount(speaker.checker, item);
        w.RaiseAlert(AlertKind::UpdateUnsuccessful);
    };
    if (checks.mcuFailures > kFailureLimit)
        alert(checks.mcuFailures, kItemsMcu, "MCU");
    else if (checks.dspFailures > kFailureLimit)
        alert(checks.dspFailures, kItemsDsp, "DSP");
}

void Supervisor::MasterStep() {
    Wizard& w = *wizard_;
    if (StoppedByImageError()) return;
    if (TakeStatusEvent() && !ShowStatusEvent(Master())) return;
    if (w.currentPage() != WizardPage::MasterUpgrade) return;
    if (engine_.progressRefresh() == 0) {
        engine_.ComputeProgress();
        const int progress = engine_.updateProgress();
        if (progress != w.shownProgress.load()) {
            w.shownProgress.store(progress);
            w.ShowProgress(progress);
        }
        if (engine_.slaveStarted()) {
            w.shownProgress.store(0);
            w.ShowProgress(0);
            w.GoToPage(WizardPage::LeftUpgrade);
            return;
        }
    }
    if (w.stepCountdown.load() > 0) {
        engine_.ForgiveRetries();
        if (engine_.started()) w.stepCountdown.store(0);
    } else if (!engine_.started()) {
        // Repeated every second until the speaker is ready; the retries are not counted meanwhile.
        engine_.QueueCommand(kCmdStartUpdate);
        w.stepCountdown.store(StepTicks(1s));
    }
}

void Supervisor::SlaveStep() {
    Wizard& w = *wizard_;
    if (StoppedByImageError()) return;
    if (TakeStatusEvent() && !ShowStatusEvent(Slave())) return;
    if (w.currentPage() != WizardPage::LeftUpgrade || engine_.progressRefresh() != 0) return;
    engine_.ComputeProgress();
    const int progress = engine_.updateProgress();
    if (progress != w.shownProgress.load()) {
        w.shownProgress.store(progress);
        w.ShowProgress(progress, PercentCapOfPage(WizardPage::LeftUpgrade));
    }
    if (engine_.finished()) {
        w.shownProgress.store(0);
        w.view().SetBar(0);
        w.view().SetPercentVisible(false);
        w.view().SetBarVisible(false);
        w.GoToPage(WizardPage::UpgradeComplete);
        w.stepCountdown.store(StepTicks(3s));
    }
}

void Supervisor::CompleteStep() {
    Wizard& w = *wizard_;
    if (w.stepCountdown.load() <= 0) {
        // Cleared before the last page shows, so that its "Update another speaker" always finds the
        // supervisor stopped and starts a new one.
        w.supervisorRunning.store(0);
        w.GoToPage(WizardPage::UpgradeOver);
    }
    // Repeated on each pass, because BeginUsbPhase can lead to this page without hiding the bar
    // itself.
    w.view().SetPercentVisible(false);
    w.view().SetBarVisible(false);
}

void Supervisor::SweepStep() {
    Wizard& w = *wizard_;
    if (w.stepCountdown.load() > 0) return;
    w.stepCountdown.store(StepTicks(500ms));
    const int swept = network_.sweepProgress();
    w.shownProgress.store(swept * 1000 / 256);
    w.view().SetSweepCounter(SweepCounterText(swept));
    w.view().SetPercentVisible(false);
    w.view().SetBar(w.shownProgress.load());
    if (swept >= 255 && network_.TakeSweepDone()) {
        network_.LiftAbort();
        network_.CancelWifiUpdateRequest();
        w.shownProgress.store(0);
        w.ShowProgress(0);
        w.GoToPage(WizardPage::WifiReboot);
    }
}

// --- the timers ------------------------------------------------------------------------

void Supervisor::Timer1Tick() {
    EngineTimer1Tick(engine_);
}

void Supervisor::Timer2Tick() {
    // The engine's countdowns run even before a wizard is attached.
    EngineTimer2Tick(engine_);
    if (!wizard_) return;
    wizard_->LowerStepCountdown();
    const WizardPage page = wizard_->currentPage();
    // Lowered on the upload page too, since WifiUpdateStep tests it there for a module that is
    // already back.
    if (page == WizardPage::WifiUpgrade || page == WizardPage::WifiReboot)
        network_.TickRebootCountdown();
}

void Supervisor::Timer3Tick() {
    if (!wizard_) return;
    const WizardPage page = wizard_->currentPage();
    // These countdowns stand still on other pages, so time spent in the address sweep does not use
    // up the reconnect wait.
    if (page == WizardPage::WifiReboot) network_.TickReconnectCountdown();
    if (page == WizardPage::WifiUpgrade) network_.TickFlashCountdown();
    wizard_->LowerGuideCountdown();
    EngineTimer3Tick(engine_);
}

void Supervisor::Timer4Tick() {
    // Lowered on every page, without a look at the wizard.
    network_.TickUploadCountdown();
}

// --- the records -----------------------------------------------------------------------

FirmwareVersion Supervisor::MasterMcu() const {
    // The engine keeps both master versions in one array: elements 0 to 2 are the MCU's, 3 to 5
    // the DSP's.
    const auto v = engine_.MasterVersions();
    return FirmwareVersion{v[0], v[1], v[2]};
}

FirmwareVersion Supervisor::MasterDsp() const {
    const auto v = engine_.MasterVersions();
    return FirmwareVersion{v[3], v[4], v[5]};
}

std::array<std::uint8_t, 4> Supervisor::SelectedWifiVersion() const {
    const int index = network_.selectedSpeaker();
    // Tested before the cast, which would turn -1 into a huge index. The zeros returned reach
    // EvaluateUpdates as version 0.0.0 with region code 0.
    if (index < 0 || index >= kSpeakerSlots) return {};
    return network_.Speakers().speakerWifiVersion[static_cast<std::size_t>(index)];
}

}  // namespace tarn
