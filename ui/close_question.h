#pragma once

#include <QPointer>
#include <functional>

#include "ui/alert_dialog.h"
#include "wizard/wizard_page.h"

namespace tarn {

class MainWindow;

// A close that the wizard did not decide on (the desktop's: the title bar, the taskbar, Alt+F4 as
// the desktop handles it; the session's) while the update runs: the window asks first, drawn as
// its alerts are, and keeps updating unless the user confirms.
class CloseQuestion {
  public:
    // `confirmed` closes the wizard as its close button does.
    CloseQuestion(MainWindow& window, std::function<void()> confirmed);

    // Whether a close is held back: the question is shown (or already open) instead.
    bool Holds(bool wizardCloses, std::optional<WizardPage> shown);
    // A page was shown: the question goes once the update no longer runs.
    void PageShown(WizardPage page);
    // The question when it is open (tests read it).
    AlertDlg* dialog() const { return dialog_.data(); }

  private:
    void Ask(WizardPage page);

    MainWindow& window_;
    std::function<void()> confirmed_;
    QPointer<AlertDlg> dialog_;
};

// The question's text and buttons, as an alert of the short family with two buttons:
// the right-hand one ("Go on", the default) keeps updating, the left-hand one closes.
AlertRequest CloseDuringUpdateRequest();

}  // namespace tarn
