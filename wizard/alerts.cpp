/*
 * Turns an alert kind into all that is needed to raise it: a table row with code, labels and
 * layout, the message text, and the steps to carry out before the dialog opens and after it is
 * answered. The functions outside AlertDesk keep no state; they return texts and step lists, and
 * whoever calls them carries the steps out. AlertDesk holds the shared state: an atomic flag that
 * admits one open alert at a time, the kind last opened, and a trail of tags behind a mutex. A
 * kind needs its row in the table as well as its cases in the switches, since the lookups know a
 * kind only by its row.
 */
#include "wizard/alerts.h"

#include <stdexcept>

namespace tarn {
namespace {

using K = AlertKind;
using F = AlertFamily;

// Searched from the top by kind and by code. Kinds are unique here, but code 0 stands in two rows,
// so a search by code cannot tell those two apart.
const AlertInfo kAlertInfos[] = {
    {K::UnFindSpeaker, 101, "UnFindSpeaker", "Restart Update", nullptr, F::Tall, true},
    {K::LeftSpeakerDisconnected, 102, "LeftSpeakerDisconnected", "Restart update", nullptr,
     F::Short, true},
    {K::UnFindSpeakerInNetwork, 201, "UnFindSpeakerInNetwork", "Restart Update", "Retry", F::Tall,
     true},
    {K::SpeakerChoice, 0, "WiFiNum", "Confirm", "Restart Update", F::Short, false},
    {K::RegionConflict, 0, nullptr, "Continue", "Cancel", F::Short, false},
    {K::WiFiConnectionLost, 203, "WiFiConnectionLost", "Retry", nullptr, F::Short, false},
    {K::UpdateUnsuccessful, 104, "UpdateUnsuccessful", "Exit", nullptr, F::Tall, false},
    {K::UnableToReachServer, 301, "UnableToReachServer", "Restart Update", nullptr, F::Tall, true},
    {K::DataTransmissionFail, 202, "DataTransmissionFail", "Exit", nullptr, F::Tall, false},
    {K::SpeakerConnectionLost, 205, "SpeakerConnectionLost", "Exit", nullptr, F::Tall, false},
    {K::UpdateToolAvailable, 302, "UpdateToolAvailable", "Exit", nullptr, F::Tall, false},
};

// These two serve alert 101 alone. The bullets of alerts 201 and 301 are written into their own
// texts, so a change here does not reach them.
const char kRoundBullet[] = "\u2022";
const char kMiddleDot[] = "\u00b7";

// The wording of alert 101 with a placeholder bullet.
std::string UnFindSpeakerText(const char* bullet) {
    return std::string("Unable to find speaker\nPlease make sure:\n") + bullet +
           " USB cable is connected from speaker to \n computer\n" + bullet +
           " Speaker is on\n(Error code:101)";
}

}  // namespace

// The reference points into the static table and stays valid for the whole run. A number without a
// row, such as 2 cast to AlertKind, throws instead of yielding a default.
const AlertInfo& AlertInfoOf(AlertKind kind) {
    for (const AlertInfo& info : kAlertInfos)
        if (info.kind == kind) return info;
    throw std::invalid_argument("not an alert kind");
}

BulletStyle UnFindSpeakerBullets(WizardPage page) {
    return IsGuidePage(page) ? BulletStyle::Round : BulletStyle::MiddleDot;
}

// Takes a plain int so that a stored number can be checked before it is cast and given to
// AlertInfoOf, which would throw. The 0 that Reset stores as the kind gives false.
bool IsAlertKind(int value) {
    for (const AlertInfo& info : kAlertInfos)
        if (static_cast<int>(info.kind) == value) return true;
    return false;
}

bool IsFailureCode(int code) {
    // The first row with the code decides. Code 0 stops at the SpeakerChoice row and gives false
    // through the code != 0 test; 205 gives true, 302 false, and a code in no row falls through to
    // false.
    for (const AlertInfo& info : kAlertInfos)
        if (info.code == code) return code != 0 && info.kind != K::UpdateToolAvailable;
    return false;
}

bool EndsUpdate(AlertKind kind) {
    return kind != K::WiFiConnectionLost && kind != K::SpeakerChoice && kind != K::RegionConflict;
}

// supportEmail goes only into the texts of 301, 202 and 205, and bullets matters only for 101; the
// other kinds ignore both.
std::string AlertText(AlertKind kind, const std::string& supportEmail, BulletStyle bullets) {
    switch (kind) {
        case K::UnFindSpeaker:
            return UnFindSpeakerText(bullets == BulletStyle::Round ? kRoundBullet : kMiddleDot);
        case K::LeftSpeakerDisconnected:
            return "Slave speaker disconnected\nMake sure slave speaker is connected to master "
                   "speaker.\nUnplug power cord from master speaker only.\nWait for 1 minute, and "
                   "plug the power cord back in,\nand restart update. (Error code:102)";
        case K::UnFindSpeakerInNetwork:
            return "Cannot find speaker in network\nPlease make sure:\n\u00b7 Speaker is in Wi-Fi "
                   "source\n\u00b7 Onboarding is completed\n\u00b7 Wi-Fi is on\n\u00b7 Network "
                   "discovery is on \n(Error code:201)";
        case K::SpeakerChoice:
            return "More than 1 speaker found\n Please select speaker to be upgraded";
        case K::RegionConflict:
            return "Region conflict\nChanging regions may make your speaker\nundiscoverable in "
                   "your network,and may be in\nviolate with your country's law.";
        case K::WiFiConnectionLost:
            return "Wi-Fi connection lost \nPlease improve your network connection.For\ndetails,"
                   "click here(Error code:203)";
        case K::UpdateUnsuccessful:
            return "Update unsuccessful \nUnplug all cables, close and restart the firmware update "
                   "tool. If the problem still occurs, please contact your regional service "
                   "centre.\n(Error code : 104)";
        case K::UnableToReachServer:
            return "Unable to reach server \nPlease make sure :\n\u2022 Your computer is connected "
                   "to the Internet\n\u2022 Firewall or antivirus software is turned off\nIf the "
                   "problem still occurs, \nplease send feedback to " +
                   supportEmail + "\n(Error code : 301)";
        case K::DataTransmissionFail:
            return "Data transmission failed\nPower off/on speaker. Unplug the power cord of\nyour "
                   "router and wait for 1 minute. Plug back the\npower cord to your router and try "
                   "again.\n\nIf the problem persists, please contact your\nregional service "
                   "centre or contact " +
                   supportEmail + "\n(Error code : 202)";
        case K::SpeakerConnectionLost:
            return "Speaker connection lost\nPower off/on speaker. Unplug the power cord\nof your "
                   "router and wait for 1 minute.\nPlug back the power cord to your router and try "
                   "again\n\nIf the problem persists, \nplease contact your regional services "
                   "centre or\ncontact " +
                   supportEmail + " (Error code:205)\n";
        case K::UpdateToolAvailable:
            return "New Firmware Update Tool available!\nPlease visit the Brask Support page to "
                   "download the latest Firmware Update Tool.\n(Error code: 302)";
    }
    // Reached only by a value outside the enumerators, since each case returns. Such a value gives
    // an empty text here, while AlertInfoOf throws for it.
    return "";
}

// LeftSpeakerDisconnected gets the longest list: ClearAllowFinish, ResetProgressBar,
// StopUsbCommands, HideProgressBar. Kinds not named below get ClearAllowFinish alone.
std::vector<AlertStep> AlertPreparation(AlertKind kind) {
    using A = AlertAction;
    std::vector<AlertStep> steps{{A::ClearAllowFinish}};
    if (kind == K::UnFindSpeaker || kind == K::LeftSpeakerDisconnected) {
        steps.push_back({A::ResetProgressBar});
        steps.push_back({A::StopUsbCommands});
        if (kind == K::LeftSpeakerDisconnected) steps.push_back({A::HideProgressBar});
    }
    if (kind == K::SpeakerChoice) steps.push_back({A::OfferSpeakerList});
    return steps;
}

// An empty result means that the answer asks for nothing more. Cancel has steps only for
// SpeakerChoice and RegionConflict.
std::vector<AlertStep> AlertFollowUp(AlertKind kind, AlertAnswer answer, WizardPage page) {
    using A = AlertAction;
    using P = WizardPage;
    // Back to the first guide page with the speaker asked again.
    const std::vector<AlertStep> searchAgain = {
        {A::QueryVersions}, {A::GoToPage, P::Guide1}, {A::QuerySlave}};
    const bool ok = answer == AlertAnswer::Ok;
    std::vector<AlertStep> steps;
    auto append = [&steps](const std::vector<AlertStep>& more) {
        steps.insert(steps.end(), more.begin(), more.end());
    };

    switch (kind) {
        case K::UnFindSpeaker:
            if (!ok) break;
            // Lifts the pause that StopUsbCommands set in AlertPreparation; it comes first so that
            // the queries queued further down do not meet a paused engine.
            steps.push_back({A::ClearEnginePause});
            if (page == P::Download || page == P::MasterUpgrade || page == P::LeftUpgrade) {
                steps.push_back({A::StartOver});
                // Changes only the local copy, so that the range test below holds and the search
                // follows. From MasterUpgrade the list becomes ClearEnginePause, StartOver,
                // ResetNetworkState, QueryVersions, GoToPage Guide1, QuerySlave; from Guide3 it is
                // the same without StartOver.
                page = P::Guide1;
            }
            // Relies on Guide1 to Guide6 being consecutive in WizardPage. On a page outside this
            // range, clearing the pause is the only step.
            if (page >= P::Guide1 && page <= P::Guide6) {
                steps.push_back({A::ResetNetworkState});
                append(searchAgain);
            }
            break;
        case K::LeftSpeakerDisconnected:
            if (!ok) break;
            steps = {{A::ClearEnginePause}, {A::StartOver}};
            append(searchAgain);
            break;
        case K::UnFindSpeakerInNetwork:
        case K::UnableToReachServer:
            if (ok) steps = {{A::ResetNetworkState}, {A::GoToPage, P::Guide1}};
            break;
        case K::SpeakerChoice:
            if (ok) {
                steps = {{A::ConfirmSelection}};
            } else {
                // ClearSelection is put after the search steps, so the list ends with
                // selectionConfirmed at 0.
                steps = {{A::StartOver}, {A::ResetNetworkState}, {A::RefreshSubnet}};
                append(searchAgain);
                steps.push_back({A::ClearSelection});
            }
            break;
        // Both answers lead somewhere: Ok clears the warning, while Cancel opens the list and
        // leaves regionWarning and keepCompact as they are.
        case K::RegionConflict:
            if (ok)
                steps = {{A::FocusRegionPicker}, {A::ClearRegionWarning}, {A::ClearKeepCompact}};
            else
                steps = {{A::OpenRegionList}};
            break;
        case K::WiFiConnectionLost:
            if (ok)
                steps = {{A::StartAddressSweep},
                         {A::SetAbortUpdate},
                         {A::ResetShownProgress},
                         {A::ClearPercentText},
                         {A::GoToPage, P::IpSearch}};
            break;
        case K::UpdateUnsuccessful:
        case K::DataTransmissionFail:
        case K::SpeakerConnectionLost:
        case K::UpdateToolAvailable:
            // The files are deleted first, while the tool is still open to do it.
            if (ok) steps = {{A::DeleteFirmwareFiles}, {A::CloseWindow}};
            break;
    }
    return steps;
}

bool AlertDesk::TryOpen(AlertKind kind) {
    // The value the exchange expects to find. A failed exchange overwrites it with the value
    // found, so it has to be set afresh for each attempt.
    int closed = 0;
    // One exchange, so that the supervisor and the window cannot both open an alert.
    if (!alertShowing_.compare_exchange_strong(closed, 1)) return false;
    // Stored only by the caller that won the exchange, so a dropped alert does not replace the
    // kind of the open one.
    currentAlertKind_.store(static_cast<int>(kind));
    return true;
}

// Unlike Close, this also forgets the kind. The trail is kept, so it runs on across restarts of
// the wizard.
void AlertDesk::Reset() {
    alertShowing_.store(0);
    currentAlertKind_.store(0);
}

void AlertDesk::Trace(AlertKind kind) {
    const char* tag = AlertInfoOf(kind).tag;
    // Appending a null pointer to a std::string is undefined, so RegionConflict has to leave here.
    // Alerts 101 and then 203 make the trail "->UnFindSpeaker->WiFiConnectionLost".
    if (!tag) return;
    std::lock_guard<std::mutex> lock(trailMutex_);
    alertTrail_ += "->";
    alertTrail_ += tag;
}

// Returns a copy made under the lock; a reference would let the caller read the string while Trace
// is growing it on another thread.
std::string AlertDesk::alertTrail() const {
    std::lock_guard<std::mutex> lock(trailMutex_);
    return alertTrail_;
}

}  // namespace tarn
