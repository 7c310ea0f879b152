#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "wizard/alerts.h"
#include "wizard/page_content.h"
#include "wizard/status_list.h"
#include "wizard/version_table.h"

namespace tarn {

// A piece of an alert's text that opens a web page when clicked.
struct AlertLink {
    std::string text;
    std::string url;
};

struct AlertRequest {
    AlertKind kind;
    int code = 0;  // 0 for the kinds without an error code
    AlertFamily family = AlertFamily::Short;
    std::string text;
    std::string okLabel;
    std::string cancelLabel;  // empty: the left-hand button is hidden
    std::vector<AlertLink> links;
    // Kind 5: the names to pick from (the list stops at the first empty one); entry 0 selected.
    std::vector<std::string> speakerNames;
};

// A message of the tool's own beside the wizard, not one of its numbered alerts (a speaker this
// user may not open, an update lock that cannot be had), worded for each kind of front end.
struct ToolNotice {
    std::string id;    // what it is about, so that it can be taken down once it no longer holds
    std::string text;  // sentences for a window: the first is its headline
    std::string line;  // one terminal line, "tarn-update: ..."
};

// The notices' ids.
inline constexpr const char* kUpdateLockNotice = "update-lock";
inline constexpr const char* kSpeakerAccessNotice = "speaker-access";

struct AlertReply {
    AlertAnswer answer = AlertAnswer::Ok;
    // Kind 5: the entry the user picked in the list; none when the selection was left alone.
    std::optional<int> selectedSpeaker;
    // The front end closed (or is closing) without an answer: the wizard carries out no
    // follow-up, whatever `answer` says.
    bool closed = false;
};

// What the wizard core asks of a front end (the window, the terminal, a scripted test view).
// Calls come from the window thread and from the supervisor thread; page switches arrive one at
// a time and in order, some while the wizard holds its page lock. Everything but AskAlert must
// therefore return without waiting for the user or for the window thread (queue the change).
// AskAlert is called without that lock: from the supervisor thread for every kind but the
// region warning (6), which comes from the window thread's own handler.
class WizardView {
  public:
    virtual ~WizardView() = default;

    // Replaces what the page area shows (pages 10 to 14 keep page 9's controls and only move the
    // bar to the line under way).
    virtual void ShowPage(const PageContent& page) = 0;

    // The progress bar in per mille, and the percentage text beside it.
    virtual void SetBar(int perMille) = 0;
    virtual void SetPercentText(const std::string& text) = 0;
    virtual void SetBarVisible(bool visible) = 0;
    virtual void SetPercentVisible(bool visible) = 0;

    // Step strip: the digit at character 4 * index of kStepStripText is highlighted.
    virtual void ShowStepStrip(int index) = 0;
    virtual void ShowStatusList(const StatusListModel& list) = 0;
    virtual void ShowVersionTable(const VersionTableModel& table) = 0;
    // Title of the update pages and the names column of the version table.
    virtual void ShowSpeakerTitle(const std::string& title, const std::string& namesColumn) = 0;
    // The sweep counter of page 20.
    virtual void SetSweepCounter(const std::string& text) = 0;

    // The region picker of page 8.
    virtual void FocusRegionPicker() = 0;
    virtual void OpenRegionList() = 0;
    virtual void EnlargeRegionPicker() = 0;

    // Shows the alert and returns the user's answer; blocks until then (or until Close).
    virtual AlertReply AskAlert(const AlertRequest& alert) = 0;

    virtual void OpenUrl(const std::string& url) = 0;

    // Shows a notice of the tool's own; each is given once per run. Must not wait for the user.
    virtual void ShowNotice(const ToolNotice& notice) { (void)notice; }
    // Takes down the notice with this id, if it is still shown: what it said no longer holds.
    virtual void WithdrawNotice(const std::string& id) { (void)id; }

    // Closes the window; the process then writes its report and ends.
    virtual void Close() = 0;
};

}  // namespace tarn
