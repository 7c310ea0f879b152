/*
 * Shared look of the panels over the window: the grey fill with its blue frame, and their buttons.
 */
#include "ui/panel_style.h"

#include <QPainter>

#include "ui/pixel_lines.h"
#include "ui/skin_button.h"

namespace tarn {

void PaintFramedPanel(QWidget& panel, int frame) {
    QPainter painter(&panel);
    painter.fillRect(panel.rect(), kPanelGrey);
    // Each ring lies one pixel further in: a frame of 2 on a 100 by 50 panel outlines 100 by 50,
    // then 98 by 48.
    for (int i = 0; i < frame; ++i)
        FillOutline(painter, panel.rect().adjusted(i, i, -i, -i), kAccentBlue);
}

SkinButton* MakePanelButton(QWidget* parent, const char* objectName, const QString& label,
                            const QFont& font) {
    auto* button = new SkinButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setText(label);
    button->setFont(font);
    button->setAccessibleName(label);
    return button;
}

}  // namespace tarn
