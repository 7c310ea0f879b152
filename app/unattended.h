#pragma once

#include <atomic>
#include <string>

#include "wizard/forwarding_view.h"
#include "wizard/wizard.h"

namespace tarn {

// --yes: the button a user who agrees to everything presses on the page shown.
void PressForUser(Wizard& wizard, WizardPage page);

// --yes: the answer to an alert, its right-hand button, except where that starts the wizard
// again and would only meet the same failure once more: the alert is closed instead (`closed`
// set), the run ends there, and the report keeps the alert as the reason of the close.
AlertReply AnswerForUser(const AlertRequest& alert);

// A view in front of another that notes what the exit status needs (pages shown, the last page,
// the last alert's code) and, with `answerYes`, answers every alert with its right-hand button
// itself instead of asking the view behind it. Everything else is passed on unchanged.
class WatchedView : public ForwardingView {
  public:
    WatchedView(WizardView& shown, bool answerYes) : ForwardingView(shown), answerYes_(answerYes) {}

    void ShowPage(const PageContent& page) override;
    AlertReply AskAlert(const AlertRequest& alert) override;

    int PageShows() const { return pageShows_.load(); }
    bool Completed() const { return completed_.load(); }
    int LastAlertCode() const { return lastAlertCode_.load(); }
    // With answerYes: an alert whose right-hand button starts the wizard again was closed
    // without its follow-up; the run ends there instead of repeating the same failure.
    bool EndRequested() const { return endRequested_.load(); }

  private:
    const bool answerYes_;
    std::atomic<int> pageShows_{0};
    std::atomic<bool> completed_{false};
    std::atomic<int> lastAlertCode_{0};
    std::atomic<bool> endRequested_{false};
};

}  // namespace tarn
