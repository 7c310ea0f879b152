/*
 * Draws a push button as underlined link text with its own size, baseline and focus frame.
 */
#include "ui/link_button.h"

#include <QPainter>

#include "ui/panel_style.h"

namespace tarn {
namespace {

constexpr int kFramePadding = 2;  // between the text and the dotted focus frame

}  // namespace

LinkButton::LinkButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFocusPolicy(Qt::TabFocus);
    setAutoDefault(false);
    setDefault(false);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // Padding counts on both sides, so text 80 wide gives 84.
    return {metrics.horizontalAdvance(text()) + 2 * kFramePadding,
            metrics.height() + 2 * kFramePadding};
}

int LinkButton::BaselineOffset() const {
    // paintEvent draws at this same offset, so a caller that lines the button up with running text
    // by it matches what is painted.
    return kFramePadding + QFontMetrics(font()).ascent();
}

void LinkButton::keyPressEvent(QKeyEvent* event) {
    if (focusCue_.RevealOn(*this, *event)) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    painter.setPen(isDown() ? kAccentBlue.darker(130) : kAccentBlue);
    // This drawText overload takes the baseline as its y, not the top of the text.
    painter.drawText(kFramePadding, BaselineOffset(), text());
    focusCue_.Draw(*this, painter, rect());
}

}  // namespace tarn
