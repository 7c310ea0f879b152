#pragma once

#include <QTimer>
#include <functional>
#include <string>

#include "common/clock.h"
#include "common/config.h"
#include "ui/main_window.h"
#include "ui/window_view.h"
#include "wizard/navigation.h"

namespace tarn {

struct WindowRunHooks {
    // Called on the GUI thread when window timer 1, 2, 3 or 4 fires (after the window has
    // lowered the wizard's own countdowns of timers 2 and 3).
    std::function<void(int timer)> onTimer;
    // Opens a web page; the desktop's handler when not given.
    std::function<void(const std::string& url)> openUrl;
    // Called by RunWizardWindow once the window has closed and the event loop ended, before the
    // wizard goes away (stop the supervisor, write the report from ReportWindowState()).
    std::function<void(Wizard& wizard)> closed;
};

// The window, its wizard view and the wizard, wired together: clicks reach the wizard, the
// wizard's changes reach the widgets, and the window timers lower the countdowns.
class WizardWindow {
  public:
    WizardWindow(const Config& config, UpdateSubsystems& subsystems, const Clock& clock,
                 WindowOptions options, int lgIndex, WindowRunHooks hooks = {});
    ~WizardWindow();

    // Shows the window on page 0 and starts the timers.
    void Open();

    CNewTarnWDlg window;
    WindowView view;
    Wizard wizard;

  private:
    const Clock& clock_;
    WindowRunHooks hooks_;
    QTimer timers_[4];
};

// Runs the wizard in its window until the window closes (creates the application object when
// there is none); returns the application's exit code. `opened` runs once the window shows, on
// the GUI thread, with the wizard, for example to start the supervisor's integration.
int RunWizardWindow(int& argc, char** argv, const Config& config, UpdateSubsystems& subsystems,
                    const Clock& clock, int lgIndex, WindowOptions options = {},
                    WindowRunHooks hooks = {}, std::function<void(WizardWindow&)> opened = nullptr);

}  // namespace tarn
