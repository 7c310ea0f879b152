#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "common/clock.h"
#include "common/config.h"
#include "ui/main_window.h"
#include "ui/window_view.h"
#include "wizard/wizard.h"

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
// Gets the window's view once it can take calls and returns the wizard that draws into it,
// already opened (a WizardSession opens its own wizard and runs its own timers).
using AttachWizard = std::function<Wizard&(WizardView& view)>;

class WindowWiring {
  public:
    // The window with a wizard of its own, opened and timed by Open().
    WindowWiring(const Config& config, UpdateSubsystems& subsystems, const Clock& clock,
                 WindowOptions options, int lgIndex, WindowRunHooks hooks = {});
    // The window over a wizard made elsewhere by `attach`; Open() only shows the window.
    // `pickSpeaker` takes the speaker picked in the list of an alert.
    WindowWiring(const AttachWizard& attach, const std::function<void(int)>& pickSpeaker,
                 WindowOptions options, int lgIndex, WindowRunHooks hooks = {});
    ~WindowWiring();

    // Shows the window on page 0 (and with a wizard of its own, opens it and starts the timers).
    void Open();

    MainWindow window;
    WindowView view;

  private:
    std::unique_ptr<Wizard> ownWizard_;  // declared before `wizard`, which may refer to it

  public:
    Wizard& wizard;

  private:
    void ConnectHandlers(std::function<void(int)> pickSpeaker);

    const Clock* clock_;  // null: the wizard's countdowns are lowered elsewhere
    WindowRunHooks hooks_;
    QTimer timers_[4];
};

// Runs the wizard in its window until the window closes (creates the application object when
// there is none); returns the application's exit code. `opened` runs once the window shows, on
// the GUI thread, with the wizard, for example to start the supervisor's integration.
int RunWizardWindow(int& argc, char** argv, const Config& config, UpdateSubsystems& subsystems,
                    const Clock& clock, int lgIndex, WindowOptions options = {},
                    WindowRunHooks hooks = {}, std::function<void(WindowWiring&)> opened = nullptr);

// The same over a wizard made elsewhere (see AttachWizard). `hooks.closed` runs once the
// event loop ended and waiting alerts were released, while the window still exists: the
// place to close the session.
int RunWizardWindow(int& argc, char** argv, const AttachWizard& attach,
                    const std::function<void(int)>& pickSpeaker, int lgIndex,
                    WindowOptions options = {}, WindowRunHooks hooks = {},
                    std::function<void(WindowWiring&)> opened = nullptr);

}  // namespace tarn
