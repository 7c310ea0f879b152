#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "wizard/wizard_page.h"

namespace tarn {

// The alert kinds, numbered as the dialog and the report know them. Kind 2 is never raised.
enum class AlertKind : int {
    UnFindSpeaker = 1,
    LeftSpeakerDisconnected = 3,
    UnFindSpeakerInNetwork = 4,
    SpeakerChoice = 5,
    RegionConflict = 6,
    WiFiConnectionLost = 7,
    UpdateUnsuccessful = 8,
    UnableToReachServer = 9,
    DataTransmissionFail = 10,
    SpeakerConnectionLost = 11,
    UpdateToolAvailable = 12,
};

inline constexpr AlertKind kAllAlertKinds[] = {
    AlertKind::UnFindSpeaker,          AlertKind::LeftSpeakerDisconnected,
    AlertKind::UnFindSpeakerInNetwork, AlertKind::SpeakerChoice,
    AlertKind::RegionConflict,         AlertKind::WiFiConnectionLost,
    AlertKind::UpdateUnsuccessful,     AlertKind::UnableToReachServer,
    AlertKind::DataTransmissionFail,   AlertKind::SpeakerConnectionLost,
    AlertKind::UpdateToolAvailable,
};

// Alert 101 is worded with round bullets from the guide pages and with middle dots from the
// update pages; every other kind has one wording.
enum class BulletStyle { Round, MiddleDot };

// The wording of alert 101 by the page it is raised on: round bullets on the guide pages.
BulletStyle UnFindSpeakerBullets(WizardPage page);

// The two answers: the right-hand primary button or the left-hand one.
enum class AlertAnswer { Ok, Cancel };

// The dialog's two layouts.
enum class AlertFamily { Tall, Short };

struct AlertInfo {
    AlertKind kind;
    int code;                 // the error code in the text, 0 for kinds without one
    const char* tag;          // appended to the alert trail; nullptr for kind 6
    const char* okLabel;      // right-hand button
    const char* cancelLabel;  // left-hand button, nullptr when it is hidden
    AlertFamily family;
    bool okStartsOver;  // the right-hand button starts the wizard again from its first page
};

const AlertInfo& AlertInfoOf(AlertKind kind);

// Whether `value` names a kind that is ever raised (1 and 3 to 12).
bool IsAlertKind(int value);

// Whether the alert with this error code tells of a failure: every coded alert but the news of a
// newer tool (302). A failure's alert has details, and a run it ends says where its report is.
bool IsFailureCode(int code);

// Whether an alert raised while an update runs ends that update: each of its answers restarts
// the wizard or closes the tool. The lost Wi-Fi alert (203) does not: its Retry goes on with
// the address sweep; the picker alerts (5, 6) are never raised then.
bool EndsUpdate(AlertKind kind);

// The alert's message, with the support e-mail joined in where the kind carries it.
std::string AlertText(AlertKind kind, const std::string& supportEmail,
                      BulletStyle bullets = BulletStyle::Round);

// What has to be done before the dialog opens, and after it was answered. The supervisor (or the
// window, for kind 6) carries the steps out in order; `page` is where the wizard stands then.
enum class AlertAction {
    ClearAllowFinish,     // the engine's allowFinish = 0
    ResetProgressBar,     // bar position 0
    StopUsbCommands,      // under the engine lock: empty the queue, pause = 1, connected = 0
    HideProgressBar,      //
    OfferSpeakerList,     // give the dialog the six speaker names
    ClearEnginePause,     // the engine's pause = 0
    StartOver,            //
    ResetNetworkState,    // ResetState of the network record
    QueryVersions,        // queue the USB command
    QuerySlave,           // queue the USB command
    GoToPage,             // currentPage = page, ShowPage
    ConfirmSelection,     // selectionConfirmed = 1
    ClearSelection,       // selectionConfirmed = 0
    RefreshSubnet,        // refreshSubnetRequest = 1
    FocusRegionPicker,    //
    ClearRegionWarning,   // regionWarning = 0
    ClearKeepCompact,     // the region picker's keepCompact = 0
    OpenRegionList,       // drop the region picker's list down
    StartAddressSweep,    //
    SetAbortUpdate,       // abortUpdate = 1
    ResetShownProgress,   // shownProgress = 0 and the bar to 0
    ClearPercentText,     // empty and hide the percentage text
    DeleteFirmwareFiles,  // the MCU, Wi-Fi and DSP files that exist
    CloseWindow,          // the tool closes (and writes its report)
};

struct AlertStep {
    AlertAction action;
    WizardPage page = WizardPage::Guide0;  // for GoToPage

    bool operator==(const AlertStep&) const = default;
};

std::vector<AlertStep> AlertPreparation(AlertKind kind);
std::vector<AlertStep> AlertFollowUp(AlertKind kind, AlertAnswer answer, WizardPage page);

// The alert state shared by the supervisor thread and the window thread.
class AlertDesk {
  public:
    // Opens an alert of `kind` unless one is open already (then it is dropped: false).
    bool TryOpen(AlertKind kind);
    void Close() { alertShowing_.store(0); }
    // BeginWizard: no alert open, no kind raised since.
    void Reset();

    int alertShowing() const { return alertShowing_.load(); }
    int currentAlertKind() const { return currentAlertKind_.load(); }

    // Appends "->" and the kind's tag; kind 6 has no tag and appends nothing.
    void Trace(AlertKind kind);
    std::string alertTrail() const;

  private:
    std::atomic<int> alertShowing_{0};
    std::atomic<int> currentAlertKind_{0};
    mutable std::mutex trailMutex_;
    std::string alertTrail_;
};

}  // namespace tarn
