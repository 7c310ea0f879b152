#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "catalogue/regions.h"
#include "common/config.h"
#include "wizard/alerts.h"
#include "wizard/report.h"
#include "wizard/subsystems.h"
#include "wizard/wizard_page.h"
#include "wizard/wizard_view.h"

namespace tarn {

// RegionMatchesPicker (catalogue/regions.h): picker 0 is code 1 (EU), picker 1 code 2 (Taiwan),
// picker 2 code 0 (all other regions).

// The wizard's page state, page switch, button handlers and alerts. Page switches from the
// window thread and from the supervisor thread are serialized, so the page trail keeps their
// order. Every field that both threads touch is atomic.
class Wizard {
  public:
    Wizard(const Config& config, UpdateSubsystems& subsystems, WizardView& view);

    // Window opening: BeginWizard (page 1), then page 0.
    void Open();

    // A page switch: currentPage = page, ShowPage; none once the window was asked to close.
    void GoToPage(WizardPage page);
    // Shows currentPage again (also adds its tag).
    void ShowPage();
    void BeginWizard();
    void StartOver();

    // Button and picker handlers (window thread).
    void OnNext();
    void OnBack();
    void OnUpdate();
    void OnClose();
    void OnLink();
    void OnRegionDropDown();
    void OnRegionChange(int selection);

    // Raises an alert, waits for the answer and carries out its follow-up; dropped when another
    // alert is open. RaiseAlert also traces the tag afterwards, as every raiser does. True when
    // the alert was closed without an answer: the front end is closing.
    bool ShowAlert(AlertKind kind, BulletStyle bullets = BulletStyle::Round);
    bool RaiseAlert(AlertKind kind, BulletStyle bullets = BulletStyle::Round);

    // "Show a value": the bar at p and the percentage text p / 10, at most `cap`.
    void ShowProgress(int perMille, std::optional<int> cap = std::nullopt);
    void UpdateStatusList();

    // The window timers' share of the wizard's countdowns: timer 2 (100 ms) lowers
    // stepCountdown while above 0, timer 3 (1 s) guideCountdown while not 0 (StepTicks and
    // GuideTicks give a wait in their ticks).
    void LowerStepCountdown();
    void LowerGuideCountdown();
    void UpdateSpeakerTitle();

    // Window state for the report.
    ReportSnapshot ReportWindowState() const;

    WizardPage currentPage() const { return currentPage_.load(); }
    std::string pageTrail() const;
    // Appends the tag of `page` to the trail.
    void TracePage(WizardPage page);

    const AlertDesk& alerts() const { return alerts_; }
    // Appends an alert's tag to the alert trail (for a raiser that does more between the
    // alert and its trace).
    void TraceAlert(AlertKind kind) { alerts_.Trace(kind); }

    // The front end the wizard draws on (the supervisor shows its progress through it).
    WizardView& view() { return view_; }

    // Shared state of the page and the supervisor.
    std::atomic<int> shownProgress{0};
    std::atomic<int> pickerIndex{0};
    std::atomic<int> regionWarning{1};
    std::atomic<int> keepCompact{1};
    std::atomic<int> guideCountdown{0};
    std::atomic<int> stepCountdown{0};
    std::atomic<int> updateMask{0};
    std::atomic<int> supervisorRunning{0};
    std::atomic<int> lgIndex{0};
    // 1 once the window was asked to close (close button, "Finish", an "Exit" of an alert): the
    // supervisor takes no further step while the window goes.
    std::atomic<int> closeRequested{0};
    // Alerts open, counted from the dialog's opening to the end of its follow-up (unlike
    // alertShowing, which a start-over in the follow-up clears). A front end that answers by
    // itself presses no page button meanwhile, as a modal dialog would prevent.
    std::atomic<int> alertsInProgress{0};
    std::atomic<bool> saveAsDefault{true};
    bool largeLayout = false;

  private:
    void ShowPageLocked();
    void TracePageLocked(WizardPage page);
    void BeginWizardLocked();
    void StartOverLocked();
    void CloseLocked();
    void Carry(const AlertStep& step, AlertRequest* request);

    const Config& config_;
    UpdateSubsystems& subsystems_;
    WizardView& view_;
    AlertDesk alerts_;

    // Held for a whole page switch or handler; never while an alert waits for its answer.
    mutable std::mutex pageMutex_;
    std::atomic<WizardPage> currentPage_{WizardPage::Guide0};
    std::string pageTrail_;
    WizardPage lastTraced_ = WizardPage::Guide0;  // the page traced before, for the log
};

}  // namespace tarn
