/*
 * Paints the bar by hand: the position and range give a column, with the gradient left of it and
 * the plain back colour from it onwards.
 */
#include "ui/progress_bar.h"

#include <QAccessible>
#include <QPainter>

#include "ui/design_canvas.h"

namespace tarn {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent has to cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressBar::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    update();
}

void ProgressBar::SetPos(int pos) {
    const bool moved = pos != pos_;
    pos_ = pos;
    update();
    // Setting the same position again repaints but tells a screen reader nothing.
    if (moved) {
        QAccessibleValueChangeEvent event(this, pos);
        QAccessible::updateAccessibility(&event);
    }
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const int x = ProgressFillEnd(pos_, lower_, upper_, w);
    painter.fillRect(QRect(QPoint(x, -1), QPoint(w + 1, h + 1)), backColour);
    const auto rows =
        ProgressRowColours(h, Rgb{barColour.red(), barColour.green(), barColour.blue()});
    // Rows run from -1 to h, so `rows` needs h + 2 entries.
    for (int y = -1; y <= h; ++y) {
        const Rgb& c = rows[y + 1];
        painter.fillRect(QRect(QPoint(-1, y), QPoint(x - 1, y)), QColor(c.r, c.g, c.b));
    }
}

}  // namespace tarn
