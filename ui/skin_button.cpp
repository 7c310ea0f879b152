#include "ui/skin_button.h"

#include <QBitmap>
#include <QPainter>

namespace tarn {

SkinButton::SkinButton(QWidget* parent) : QPushButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFlat(true);
}

void SkinButton::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    if (!picture_.isNull()) picture_.setMask(picture_.createMaskFromColor(Qt::black));
    update();
}

void SkinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!picture_.isNull()) {
        const QPoint corner((width() - picture_.width()) / 2, (height() - picture_.height()) / 2);
        painter.drawPixmap(corner, picture_);
        return;
    }
    painter.fillRect(rect(), isDown() ? background_.darker(115) : background_);
    painter.setPen(Qt::black);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace tarn
