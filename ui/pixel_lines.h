#pragma once

#include <QColor>
#include <QLine>
#include <QPainter>
#include <QRect>

namespace tarn {

// One-pixel lines and outlines drawn as filled strips of the pixels they cover. At a scale of 1
// they are the pixels a one-pixel pen draws; at a fractional scale (1.25, 1.5) a strip always
// covers at least one device pixel, where a pen's line between two device pixels can vanish.
void FillLine(QPainter& painter, const QLine& line, const QColor& colour);     // across or down
void FillOutline(QPainter& painter, const QRect& rect, const QColor& colour);  // rect's edge

}  // namespace tarn
