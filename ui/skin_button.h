#pragma once

#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "ui/focus_cue.h"

namespace tarn {

// A push button drawn over the window: its text on the button brush, or a picture whose black
// pixels are transparent; a hand cursor where the window asks for one.
class SkinButton : public QPushButton {
  public:
    explicit SkinButton(QWidget* parent);

    void SetPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }
    void SetBackground(const QColor& colour) { background_ = colour; }
    // Shows the focus frame whenever the button has the focus, not only after a key.
    void ShowFocusAlways() { focusCue_.ShowAlways(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void DrawFocus(QPainter& painter);
    FocusCue focusCue_;
    QPixmap picture_;
    QColor background_{204, 204, 204};
};

}  // namespace tarn
