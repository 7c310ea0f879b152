#pragma once

#include <QColor>

class QFont;
class QString;
class QWidget;

namespace tarn {

class SkinButton;

// The window's colours: the blue of its accents, links and frames, and the light grey the
// alerts, notices and failure details stand on.
inline const QColor kAccentBlue(0, 120, 215);
inline const QColor kPanelGrey(242, 242, 242);

// A panel over the window (a notice, the failure details): grey, in a blue frame `frame`
// pixels wide that stays visible at fractional scales.
void PaintFramedPanel(QWidget& panel, int frame);

// A button on such a panel; its object name is for tests, its label is read by screen readers.
SkinButton* MakePanelButton(QWidget* parent, const char* objectName, const QString& label,
                            const QFont& font);

}  // namespace tarn
