#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/line_reader.h"
#include "wizard/wizard_view.h"

namespace tarn {

// The wizard in a terminal: pages, status list, version table, a progress bar with its
// percentage and the alerts are printed as they come; alerts wait for a key (or, with
// `answerYes`, take their right-hand button at once). The front-end loop (command_wizard.cpp)
// reads the keys and presses the page buttons.
//
// Kept short for a reader: a page, the step, the status list and the version table are printed
// only when they differ from what was printed last, and a page's note only when the page before
// had another; on a terminal the progress line is redrawn in place, elsewhere it is printed once
// per 10 %. Under an alert stand the reasons logged since the previous one.
class TerminalView : public WizardView {
  public:
    TerminalView(std::ostream& out, bool answerYes);
    ~TerminalView() override;
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

    // --- WizardView
    void ShowPage(const PageContent& page) override;
    void SetBar(int perMille) override;
    void SetPercentText(const std::string& text) override;
    void SetBarVisible(bool visible) override;
    void SetPercentVisible(bool visible) override;
    void ShowStepStrip(int index) override;
    void ShowStatusList(const StatusListModel& list) override;
    void ShowVersionTable(const VersionTableModel& table) override;
    void ShowSpeakerTitle(const std::string& title, const std::string& namesColumn) override;
    void SetSweepCounter(const std::string& text) override;
    void FocusRegionPicker() override;
    void OpenRegionList() override;
    void EnlargeRegionPicker() override;
    AlertReply AskAlert(const AlertRequest& alert) override;
    void OpenUrl(const std::string& url) override;
    void Close() override;
    void ShowNotice(const ToolNotice& notice) override;

    // --- for the front-end loop
    bool Closed() const { return closed_.load(); }
    // Readable after a new page or the close, until read: the loop waits on it beside its
    // input instead of looking every so often.
    int ChangeDescriptor() const { return changes_; }
    // How many pages were shown so far, and the last one.
    int PageShows() const { return pageShows_.load(); }
    PageContent LastPage() const;
    // Page 15 was shown.
    bool Completed() const { return completed_.load(); }
    // The error code of the last alert shown (0: none yet).
    int LastAlertCode() const { return lastAlertCode_.load(); }
    // With answerYes: an alert whose right-hand button starts the wizard again was answered;
    // the run ends here instead of repeating the same failure.
    bool EndRequested() const { return endRequested_.load(); }

    // An alert from the supervisor waits for a line of the user. A line that is no answer is
    // refused (false) and the buttons are shown again.
    bool AlertWaiting() const;
    // The alert that waits for its answer, if one does.
    std::optional<AlertRequest> WaitingAlert() const;
    bool AnswerAlert(const std::string& line);
    // Prints the buttons of the alert that waits again, after a question of its own (Ctrl-C) came
    // in between; nothing when none waits.
    void PrintWaitingPrompt();
    // The thread that reads the keyboard; alerts raised on it read their answer themselves.
    void SetInputThread(std::thread::id id) { inputThread_ = id; }
    // Prints the keys of the page shown.
    void PrintKeys(const PageContent& page);
    void Print(const std::string& text);
    // Where notices go (standard error); none: the output.
    void SetNoticeStream(std::ostream& notices) { notices_ = &notices; }
    // The output is a terminal: the progress line is redrawn in place.
    void SetTerminal(bool terminal) { terminal_ = terminal; }
    // Where the keyboard's lines come from, for alerts raised on the input thread.
    void SetInput(LineReader& input) { input_ = &input; }
    // Whether a signal asks to stop: an alert that reads its answer on the input thread gives up
    // its wait then, so the front end can act on the signal.
    void SetInterrupted(std::function<bool()> interrupted) {
        interrupted_ = std::move(interrupted);
    }
    // Output is held back until Release(); a page shown meanwhile replaces what the page before
    // printed (the window opens on page 0 right after showing page 1).
    void Hold();
    void Release();
    // How an answer line reads for an alert: Enter for the right-hand button, "c" for the
    // left-hand one where it is shown, a number for a speaker of the list (and "Confirm").
    static std::optional<AlertReply> ReplyFor(const AlertRequest& alert, const std::string& line);

  private:
    void TellChange() const;

    void PrintAlert(const AlertRequest& alert);
    // The line of an alert's buttons (and how to pick a speaker), which waits for the answer.
    static std::string PromptText(const AlertRequest& alert);
    void PrintBarLocked();
    // Every print goes through here: it settles a progress line left open and honours Hold().
    void EmitLocked(const std::string& text);
    // A part of the page shown (its step, status list, title): printed above its progress line.
    void EmitPagePartLocked(const std::string& text);
    // Ends the open progress line before other text: kept when it shows progress, else wiped.
    void SettleProgressLocked();
    void WipeProgressLocked();

    std::ostream& out_;
    std::ostream* notices_ = nullptr;
    const bool answerYes_;
    mutable std::mutex mutex_;  // the output and the fields below
    std::condition_variable answered_;
    PageContent lastPage_;
    int bar_ = 0;
    std::string percent_;
    std::string printedProgress_;
    bool barVisible_ = true;
    bool percentVisible_ = true;
    std::string lastStatus_;
    bool terminal_ = false;
    LineReader* input_ = nullptr;
    std::function<bool()> interrupted_;
    bool holding_ = false;
    std::string held_;
    bool progressOpen_ = false;  // a progress line without its end is on the terminal
    int printedDecile_ = -1;
    int drawnBar_ = -1;  // the bar of the progress line printed last on this page; -1 none
    std::string sweep_;
    std::string lastPageText_;
    std::string lastNotes_;    // the texts of the page shown last
    bool repeatPage_ = false;  // the page shown was printed just before: its parts are too
    int lastStep_ = -1;
    std::string title_;
    std::string speakerName_;  // heads the version table's names column
    std::string printedTitle_;
    std::uint64_t errorMark_ = 0;
    std::vector<std::string> reasons_;  // of the alert shown last
    std::optional<AlertRequest> waiting_;
    std::optional<AlertReply> reply_;
    std::thread::id inputThread_;

    std::atomic<bool> closed_{false};
    int changes_ = -1;  // an eventfd
    std::atomic<int> pageShows_{0};
    std::atomic<bool> completed_{false};
    std::atomic<int> lastAlertCode_{0};
    std::atomic<bool> endRequested_{false};
};

}  // namespace tarn
