/*
 * Paints a flat button by hand, either a picture centred in its area or, without one, its text on
 * a filled background; both ways end with the focus cue, which also gets key presses before the
 * button does.
 */
#include "ui/skin_button.h"

#include <QBitmap>
#include <QPainter>

namespace tarn {

SkinButton::SkinButton(QWidget* parent) : QPushButton(parent) {
    // Reachable with Tab and pressed with Space; never a default button that Enter would take.
    setFocusPolicy(Qt::TabFocus);
    setAutoDefault(false);
    setDefault(false);
    setFlat(true);
}

void SkinButton::keyPressEvent(QKeyEvent* event) {
    if (focusCue_.RevealOn(*this, *event)) {
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void SkinButton::DrawFocus(QPainter& painter) {
    focusCue_.Draw(*this, painter, rect());
}

void SkinButton::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    // A null picture has nothing to mask and makes paintEvent draw the text instead.
    if (!picture_.isNull()) picture_.setMask(picture_.createMaskFromColor(Qt::black));
    update();
}

void SkinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!picture_.isNull()) {
        // Measured in device-independent pixels: a picture 200 pixels wide at ratio 2 counts as
        // 100, so a button 120 wide draws it from x = 10.
        const QSize size = picture_.deviceIndependentSize().toSize();
        const QPoint corner((width() - size.width()) / 2, (height() - size.height()) / 2);
        painter.drawPixmap(corner, picture_);
        DrawFocus(painter);
        return;
    }
    painter.fillRect(rect(), isDown() ? background_.darker(115) : background_);
    painter.setPen(Qt::black);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    DrawFocus(painter);
}

}  // namespace tarn
