/*
 * Draws a progress bar as two fills that meet at one column worked out from position and range;
 * the setters just store values and schedule a repaint.
 */
#include "ui/my_progress_ctrl.h"

#include <QPainter>

#include "ui/design_canvas.h"

namespace tarn {

CMyProgressCtrl::CMyProgressCtrl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMyProgressCtrl::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    update();
}

void CMyProgressCtrl::SetPos(int pos) {
    pos_ = pos;
    update();
}

void CMyProgressCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const int x = ProgressFillEnd(pos_, lower_, upper_, w);
    painter.fillRect(QRect(QPoint(x, -1), QPoint(w + 1, h + 1)), backColour);
    const auto rows =
        ProgressRowColours(h, Rgb{barColour.red(), barColour.green(), barColour.blue()});
    // Runs from -1 to h inclusive, so rows must hold h + 2 entries: at h = 20 the last pass reads
    // rows[21].
    for (int y = -1; y <= h; ++y) {
        const Rgb& c = rows[y + 1];
        painter.fillRect(QRect(QPoint(-1, y), QPoint(x - 1, y)), QColor(c.r, c.g, c.b));
    }
}

}  // namespace tarn
