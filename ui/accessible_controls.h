#pragma once

#include <QAccessibleInterface>

namespace tarn {

class CIconButton;
class ProgressBar;

// "Save as default" as a check box that says whether it is ticked; the progress bar with its
// value. Neither control's own class knows a screen reader is there.
QAccessibleInterface* MakeTickBoxAccess(CIconButton* button);
QAccessibleInterface* MakeProgressBarAccess(ProgressBar* bar);

}  // namespace tarn
