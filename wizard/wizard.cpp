#include "wizard/wizard.h"

#include "catalogue/update_mask.h"
#include "common/clock.h"
#include "common/log.h"
#include "wizard/run_log.h"

namespace tarn {

using namespace std::chrono_literals;

// The references are kept, so all three objects must outlive the wizard.
Wizard::Wizard(const Config& config, UpdateSubsystems& subsystems, WizardView& view)
    : config_(config), subsystems_(subsystems), view_(view) {}

// BeginWizardLocked already draws Guide1, so the page trail starts with that tag and then gets the
// one of Guide0.
void Wizard::Open() {
    std::lock_guard<std::mutex> lock(pageMutex_);
    BeginWizardLocked();
    currentPage_.store(WizardPage::Guide0);
    ShowPageLocked();
}

void Wizard::GoToPage(WizardPage page) {
    std::lock_guard<std::mutex> lock(pageMutex_);
    // The window is going: a step that was under way when it closed shows nothing more.
    if (closeRequested.load() == 1) return;
    currentPage_.store(page);
    ShowPageLocked();
}

void Wizard::ShowPage() {
    std::lock_guard<std::mutex> lock(pageMutex_);
    ShowPageLocked();
}

void Wizard::BeginWizard() {
    std::lock_guard<std::mutex> lock(pageMutex_);
    BeginWizardLocked();
}

void Wizard::StartOver() {
    std::lock_guard<std::mutex> lock(pageMutex_);
    StartOverLocked();
}

std::string Wizard::pageTrail() const {
    std::lock_guard<std::mutex> lock(pageMutex_);
    return pageTrail_;
}

void Wizard::TracePage(WizardPage page) {
    std::lock_guard<std::mutex> lock(pageMutex_);
    TracePageLocked(page);
}

void Wizard::TracePageLocked(WizardPage page) {
    pageTrail_ += PageTag(page);
    // Where the user stood when something happened, how each phase ended and the versions
    // before and after: support reads the log beside the report.
    if (const char* outcome = PhaseOutcome(lastTraced_, page)) log::Info("{}", outcome);
    const bool again = lastTraced_ == page;  // shown anew, as the last page is at the end
    lastTraced_ = page;
    log::Info("page {} shown", PageNumber(page));
    if (again || (page != WizardPage::VersionCompare && page != WizardPage::UpgradeOver)) return;
    VersionTableInputs versions = subsystems_.Panel().versions;
    versions.updateMask = updateMask.load();
    versions.pickerIndex = pickerIndex.load();
    if (page == WizardPage::VersionCompare) {
        log::Info("installed: {}", InstalledVersionsLine(versions));
        log::Info("offered: {}", OfferedVersionsLine(versions));
    } else {
        log::Info("update completed: {}", CompletedVersionsLine(versions));
    }
}

void Wizard::ShowPageLocked() {
    using P = WizardPage;
    const WizardPage page = currentPage_.load();
    const int mask = updateMask.load();
    TracePageLocked(page);
    PageContent content = PageContentFor(page, mask, largeLayout);
    if (content.regionPicker) content.regionPickerEntry = pickerIndex.load();
    view_.ShowPage(content);

    switch (page) {
        case P::ReadJson:
            stepCountdown.store(StepTicks(2s));  // the manifest is fetched 2 s after the page shows
            break;
        case P::Download:
            view_.SetPercentText("0%");
            break;
        case P::UpgradeComplete:
            view_.SetBarVisible(false);
            view_.SetPercentVisible(false);
            break;
        case P::IpSearch:
            view_.SetPercentText("");
            view_.SetPercentVisible(false);
            view_.SetBarVisible(true);
            break;
        default:
            break;
    }
    if (page == P::WifiUpgrade) subsystems_.SetEngineActive(false);  // no USB while Wi-Fi updates
    if (page >= P::WifiUpgrade && page <= P::LeftUpgrade) {
        view_.SetPercentText("0%");
        view_.SetPercentVisible(true);
    }

    if (ShowsStepStrip(page)) view_.ShowStepStrip(StepStripIndex(page));
    if (IsUpdatePage(page)) UpdateStatusList();
    if (ShowsVersionTable(page)) {
        PanelFacts facts = subsystems_.Panel();
        facts.versions.currentPage = page;
        facts.versions.updateMask = mask;
        facts.versions.pickerIndex = pickerIndex.load();
        if (auto table = VersionTable(facts.versions)) view_.ShowVersionTable(*table);
    }
}

// Takes no lock, because ShowPageLocked calls it with pageMutex_ held and locking again would
// deadlock. Pages for which StatusList returns nothing are left untouched.
void Wizard::UpdateStatusList() {
    PanelFacts facts = subsystems_.Panel();
    auto list = StatusList(currentPage_.load(), updateMask.load(), facts.flags, largeLayout);
    if (!list) return;
    view_.ShowStatusList(*list);
    if (list->hideProgress) {
        view_.SetBarVisible(false);
        view_.SetPercentVisible(false);
    }
}

void Wizard::UpdateSpeakerTitle() {
    const std::string name = subsystems_.Panel().speakerName;
    view_.ShowSpeakerTitle(SpeakerTitle(name), VersionNamesColumn(name));
}

namespace {

// One step down unless the countdown is at its floor; a value stored meanwhile by another thread
// is not overwritten with a stale one.
void LowerWhile(std::atomic<int>& countdown, bool (*shouldLower)(int)) {
    // A failed exchange reloads value, and the floor is tested again. If 5 was read and another
    // thread stores 20, the next round writes 19; if it stores 0, the loop ends.
    int value = countdown.load();
    while (shouldLower(value) && !countdown.compare_exchange_weak(value, value - 1)) {
    }
}

}  // namespace

void Wizard::LowerStepCountdown() {
    LowerWhile(stepCountdown, [](int v) { return v > 0; });
}

void Wizard::LowerGuideCountdown() {
    LowerWhile(guideCountdown, [](int v) { return v != 0; });
}

// The cap limits the text only: at 995 with a cap of 98 the bar stands at 995 while the text stops
// at 98.
void Wizard::ShowProgress(int perMille, std::optional<int> cap) {
    view_.SetBar(perMille);
    view_.SetPercentText(PercentText(perMille, cap));
}

// Puts the shared state back to its starting values and ends by drawing Guide1. A caller that
// draws again afterwards adds a second tag to the page trail.
void Wizard::BeginWizardLocked() {
    updateMask.store(0);
    regionWarning.store(1);
    alerts_.Reset();
    int stopped = 0;
    // The exchange from 0 to 1 lets only one caller start the supervisor; a start-over while it
    // runs leaves it running.
    if (supervisorRunning.compare_exchange_strong(stopped, 1)) subsystems_.StartSupervisor();
    shownProgress.store(0);
    view_.SetBar(0);
    guideCountdown.store(0);
    stepCountdown.store(0);
    subsystems_.SetSelectedSpeaker(0);
    currentPage_.store(WizardPage::Guide1);
    ShowPageLocked();
}

// Begins the wizard again and then clears what the last run left in the engine, the downloader and
// the network record. It leaves currentPage_ at Guide1. With keepCompact back at 1, the region
// picker isn't enlarged until an alert step clears it.
void Wizard::StartOverLocked() {
    view_.SetPercentVisible(false);
    BeginWizardLocked();
    subsystems_.EngineReset();
    subsystems_.ResetDownloadState();
    subsystems_.ResetNetworkState();
    keepCompact.store(1);
}

void Wizard::CloseLocked() {
    // The flag is set first, so the supervisor and a waiting alert can see the closing before the
    // files and the window go.
    closeRequested.store(1);
    subsystems_.DeleteFirmwareFiles();
    view_.Close();
}

void Wizard::OnNext() {
    std::lock_guard<std::mutex> lock(pageMutex_);
    using P = WizardPage;
    const WizardPage page = currentPage_.load();
    const bool withUpdates = HasUpdates(updateMask.load());
    if (page == P::Guide0) {
        if (stepCountdown.load() == 0) stepCountdown.store(StepTicks(1s));
        if (guideCountdown.load() == 0)
            guideCountdown.store(GuideTicks(60s));  // the speaker search's time
        if (!subsystems_.UsbConnected()) subsystems_.QueueQueryVersions();
        currentPage_.store(P::Guide1);
    } else if (page >= P::Guide1 && page <= P::Guide5) {
        currentPage_.store(NextGuidePage(page));
    } else if (page == P::VersionCompare && withUpdates) {
        StartOverLocked();
        subsystems_.RequestSubnetRefresh();
    } else if (page == P::VersionCompare || page == P::UpgradeOver) {
        CloseLocked();
    } else {
        return;  // the button is hidden on every other page
    }
    if (stepCountdown.load() == 0) stepCountdown.store(StepTicks(500ms));
    ShowPageLocked();
}

void Wizard::OnBack() {
    std::lock_guard<std::mutex> lock(pageMutex_);
    using P = WizardPage;
    const WizardPage page = currentPage_.load();
    const bool withUpdates = HasUpdates(updateMask.load());
    const bool shown = (page >= P::Guide1 && page <= P::Guide6) ||
                       (page == P::VersionCompare && !withUpdates) || page == P::UpgradeOver;
    if (!shown) return;  // the button is hidden there
    if (stepCountdown.load() == 0) stepCountdown.store(StepTicks(500ms));
    if (IsGuidePage(page)) {
        currentPage_.store(PreviousGuidePage(page));
    } else if (page == P::VersionCompare) {
        StartOverLocked();
        subsystems_.RequestSubnetRefresh();
    } else {
        StartOverLocked();
    }
    ShowPageLocked();
}

void Wizard::OnUpdate() {
    std::lock_guard<std::mutex> lock(pageMutex_);
    // The button shows only on the version page with updates.
    if (currentPage_.load() != WizardPage::VersionCompare || !HasUpdates(updateMask.load())) return;
    subsystems_.HandFirmwarePaths();
    // An earlier run's success is cleared before the new job starts, or it could be taken for this
    // one's. If a job is already running no second one is started, but the download page is still
    // shown.
    subsystems_.ClearDownloadSucceeded();
    if (!subsystems_.DownloaderBusy()) subsystems_.StartDownloadJob(updateMask.load());
    currentPage_.store(WizardPage::Download);
    ShowPageLocked();
}

void Wizard::OnClose() {
    std::lock_guard<std::mutex> lock(pageMutex_);
    CloseLocked();
}

void Wizard::OnLink() {
    view_.OpenUrl(config_.productPage);
}

void Wizard::OnRegionDropDown() {
    // No lock is held here, as the alert waits for the user. keepCompact is read only after the
    // alert has ended, so a follow-up that clears it takes effect in this same opening of the
    // list.
    if (regionWarning.load() == 1) ShowAlert(AlertKind::RegionConflict);
    if (keepCompact.load() == 0) view_.EnlargeRegionPicker();
}

void Wizard::OnRegionChange(int selection) {
    std::unique_lock<std::mutex> lock(pageMutex_);
    pickerIndex.store(selection);
    const int regionCode = subsystems_.SelectedRegionCode();
    const bool known = regionCode >= 0 && regionCode <= 2;
    // A choice that agrees with the speaker's region, or a speaker with an unknown code, gets a
    // full evaluation. Otherwise only the mask is worked out anew: picker 1 with code 2 is
    // evaluated in full, picker 1 with code 1 goes to ApplyRegionChoice.
    if (RegionMatchesPicker(regionCode, selection) || !known) {
        lock.unlock();  // the supervisor's evaluation shows the title itself
        subsystems_.EvaluateUpdates();
        // ShowPageLocked needs the lock again. The page may have changed in between, which is
        // harmless because it reads currentPage_ afresh.
        lock.lock();
    } else {
        updateMask.store(subsystems_.ApplyRegionChoice(updateMask.load(), regionCode, selection));
    }
    ShowPageLocked();
}

// False means either that the alert was answered or that it was dropped because another was open;
// only true tells the caller to stop. The counter goes up after TryOpen succeeds, so each later
// return must lower it and close the alert.
bool Wizard::ShowAlert(AlertKind kind, BulletStyle bullets) {
    if (!alerts_.TryOpen(kind)) return false;
    alertsInProgress.fetch_add(1);
    const AlertInfo& info = AlertInfoOf(kind);
    AlertRequest request{kind,         info.code,
                         info.family,  AlertText(kind, config_.supportEmail, bullets),
                         info.okLabel, info.cancelLabel ? info.cancelLabel : "",
                         {},           {}};
    // "click here" and the short support address are links wherever they occur; only the
    // Wi-Fi and the tool-update alerts have a page to open behind them.
    const std::string page = kind == AlertKind::WiFiConnectionLost    ? config_.productPage
                             : kind == AlertKind::UpdateToolAvailable ? config_.supportPage
                                                                      : std::string();
    // An empty phrase is skipped because find would report it at position 0 of any text. Alerts
    // without a page of their own still get the link, with an empty address.
    for (const std::string& phrase : {std::string("click here"), config_.supportShortAddress})
        if (!phrase.empty() && request.text.find(phrase) != std::string::npos)
            request.links.push_back({phrase, page});
    if (kind == AlertKind::UpdateToolAvailable)
        request.links.push_back({"Brask Support page", config_.supportPage});

    // Preparation runs before the dialog opens and may still fill the request, as OfferSpeakerList
    // does.
    for (const AlertStep& step : AlertPreparation(kind)) Carry(step, &request);
    const AlertReply reply = view_.AskAlert(request);
    if (reply.closed || closeRequested.load() == 1) {
        // A close is no answer: "Restart Update" and the like would undo the state the report
        // is about to record.
        log::Info("alert {} was closed without an answer; its follow-up is not carried out",
                  info.code ? std::to_string(info.code) : std::string(info.tag ? info.tag : "-"));
        alerts_.Close();
        alertsInProgress.fetch_sub(1);
        return true;
    }
    // Only an entry of the list can be picked; anything else leaves the selection as it was.
    const int picked = reply.selectedSpeaker.value_or(-1);
    // The pick is stored before the follow-up runs, so a ConfirmSelection step confirms the new
    // speaker and not the earlier one.
    if (kind == AlertKind::SpeakerChoice && picked >= 0 &&
        picked < static_cast<int>(request.speakerNames.size()))
        subsystems_.SetSelectedSpeaker(picked);
    // The page is read after the answer, so the steps fit where the wizard stands now, not where
    // it stood when the alert opened.
    for (const AlertStep& step : AlertFollowUp(kind, reply.answer, currentPage_.load()))
        Carry(step, nullptr);
    alerts_.Close();
    alertsInProgress.fetch_sub(1);
    return false;
}

// The tag is traced whatever ShowAlert returned, so a dropped alert leaves its mark too.
bool Wizard::RaiseAlert(AlertKind kind, BulletStyle bullets) {
    const bool closed = ShowAlert(kind, bullets);
    alerts_.Trace(kind);
    return closed;
}

// Must run without pageMutex_, since the StartOver and GoToPage steps take it themselves.
void Wizard::Carry(const AlertStep& step, AlertRequest* request) {
    using A = AlertAction;
    switch (step.action) {
        case A::ClearAllowFinish:
            subsystems_.ClearAllowFinish();
            break;
        case A::ResetProgressBar:
            view_.SetBar(0);
            break;
        case A::StopUsbCommands:
            subsystems_.StopUsbCommands();
            break;
        case A::HideProgressBar:
            view_.SetBarVisible(false);
            break;
        case A::OfferSpeakerList:
            // Follow-up steps pass no request, so there is nothing to fill then.
            if (request) {
                for (const std::string& name : subsystems_.SpeakerNames()) {
                    // Stopping at the first gap, not skipping it, keeps list positions equal to
                    // speaker slots: the picked index is later handed to SetSelectedSpeaker
                    // unchanged.
                    if (name.empty()) break;
                    request->speakerNames.push_back(name);
                }
            }
            break;
        case A::ClearEnginePause:
            subsystems_.ClearEnginePause();
            break;
        case A::StartOver:
            StartOver();
            break;
        case A::ResetNetworkState:
            subsystems_.ResetNetworkState();
            break;
        case A::QueryVersions:
            subsystems_.QueueQueryVersions();
            break;
        case A::QuerySlave:
            subsystems_.QueueQuerySlave();
            break;
        case A::GoToPage:
            GoToPage(step.page);
            break;
        case A::ConfirmSelection:
            subsystems_.SetSelectionConfirmed(true);
            break;
        case A::ClearSelection:
            subsystems_.SetSelectionConfirmed(false);
            break;
        case A::RefreshSubnet:
            subsystems_.RequestSubnetRefresh();
            break;
        case A::FocusRegionPicker:
            view_.FocusRegionPicker();
            break;
        case A::ClearRegionWarning:
            regionWarning.store(0);
            break;
        case A::ClearKeepCompact:
            keepCompact.store(0);
            break;
        case A::OpenRegionList:
            view_.OpenRegionList();
            break;
        case A::StartAddressSweep:
            subsystems_.StartAddressSweep();
            break;
        case A::SetAbortUpdate:
            subsystems_.SetAbortUpdate();
            break;
        case A::ResetShownProgress:
            // ResetProgressBar clears just the drawn bar; this step also clears the stored value
            // that goes into the report.
            shownProgress.store(0);
            view_.SetBar(0);
            break;
        case A::ClearPercentText:
            view_.SetPercentText("");
            view_.SetPercentVisible(false);
            break;
        case A::DeleteFirmwareFiles:
            subsystems_.DeleteFirmwareFiles();
            break;
        case A::CloseWindow:
            // As in CloseLocked the flag precedes the close, but the firmware files stay unless a
            // DeleteFirmwareFiles step is in the list as well.
            closeRequested.store(1);
            view_.Close();
            break;
    }
}

// The fields are read one after another, so they may straddle a page switch. pageTrail() takes
// pageMutex_, so the caller must not hold it.
ReportSnapshot Wizard::ReportWindowState() const {
    ReportSnapshot s;
    s.lgIndex = lgIndex.load();
    s.saveAsDefault = saveAsDefault.load();
    s.currentPage = currentPage_.load();
    s.shownProgress = shownProgress.load();
    s.pageTrail = pageTrail();
    s.alertTrail = alerts_.alertTrail();
    s.currentAlertKind = alerts_.currentAlertKind();
    return s;
}

}  // namespace tarn
