/*
 * Draws lines and outlines as filled rectangles instead of pen strokes.
 */
#include "ui/pixel_lines.h"

#include <algorithm>

namespace tarn {

void FillLine(QPainter& painter, const QLine& line, const QColor& colour) {
    // The ends may come in either order: (5, 0) to (2, 0) covers columns 2 to 5, as a QRect made
    // from two points includes both.
    const QPoint from(std::min(line.x1(), line.x2()), std::min(line.y1(), line.y2()));
    const QPoint to(std::max(line.x1(), line.x2()), std::max(line.y1(), line.y2()));
    painter.fillRect(QRect(from, to), colour);
}

void FillOutline(QPainter& painter, const QRect& rect, const QColor& colour) {
    if (rect.isEmpty()) return;
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), colour);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), colour);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), colour);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), colour);
}

}  // namespace tarn
