#pragma once

#include <functional>

#include "app/commands.h"
#include "wizard/session.h"

namespace tarn {

// Whether a window can be shown: an X or Wayland display, or a Qt platform chosen explicitly
// (QT_QPA_PLATFORM, e.g. offscreen).
bool DisplayAvailable();

// The message of a second instance in an information box; `yes` closes it by itself.
void ShowSecondInstanceNotice(bool yes);

// The wizard in its window over a session made from `setup`; `yes` presses the right-hand
// buttons by itself. Whenever `signalFd` becomes readable (a byte per signal; -1: none),
// `stopWanted` is asked with the page shown and, when it says so, closes the wizard as its close
// button does. Returns the exit status (wizard_exit.h). Only where the window is built
// (TARN_WITH_WINDOW).
int RunWizardInWindow(const RunContext& context, SessionSetup setup, bool yes, int signalFd,
                      std::function<bool(WizardPage)> stopWanted);

}  // namespace tarn
