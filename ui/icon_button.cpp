/*
 * Paints a check button from two bitmaps and keeps its state in `ticked` instead of Qt's own
 * checked flag. A click flips the state, repaints and tells assistive tools. The first key on an
 * unframed control may only reveal the focus frame.
 */
#include "ui/icon_button.h"

#include <QAccessible>
#include <QPainter>

#include "ui/design_canvas.h"
#include "ui/window_fonts.h"

namespace tarn {

CIconButton::CIconButton(QWidget* parent, bool largeScreen)
    : QAbstractButton(parent), largeScreen_(largeScreen) {
    setFont(MakeFont("Segoe UI", 400, largeScreen ? 22 : 15));
    setFocusPolicy(Qt::TabFocus);  // Space ticks it
    setCheckable(false);
    // Connected in the constructor, so it runs before slots that owners connect later, and those
    // read the new `ticked`.
    connect(this, &QAbstractButton::clicked, this, [this] {
        ticked = ticked == 0 ? 1 : 0;
        update();
        QAccessible::State changed;
        // Marks which state changed, not its new value, so it is true for unticking too.
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    });
}

QRect CIconButton::BoxRect() const {
    const CheckBoxPlace place = CheckBoxPlaceFor(height(), largeScreen_);
    return QRect(place.offset, place.offset, place.size, place.size);
}

void CIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect box = BoxRect();
    const QPixmap& bitmap = ticked != 0 ? checkedBitmap : uncheckedBitmap;
    // The copy takes a fixed size from the bitmap; outside a smaller bitmap stays white.
    const qreal ratio = bitmap.devicePixelRatio();  // the source is counted in its own pixels
    // At a ratio of 2 a box of 20 reads 40 by 40 bitmap pixels.
    painter.drawPixmap(QRectF(box.topLeft(), QSizeF(box.size())), bitmap,
                       QRectF(0, 0, box.width() * ratio, box.height() * ratio));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text());
    focusCue_.Draw(*this, painter, rect());
}

void CIconButton::keyPressEvent(QKeyEvent* event) {
    if (focusCue_.RevealOn(*this, *event)) {
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace tarn
