#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include "ui/focus_cue.h"

namespace tarn {

// The "Save as default" check button: a box picture at the left, the text aligned right.
class CIconButton : public QAbstractButton {
  public:
    CIconButton(QWidget* parent, bool largeScreen);

    QPixmap uncheckedBitmap;
    QPixmap checkedBitmap;
    int ticked = 0;

    // Where the box is drawn in an item of this height.
    QRect BoxRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool largeScreen_;
    FocusCue focusCue_;
};

}  // namespace tarn
