#pragma once

#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace tarn {

// A push button drawn over the window: its text on the button brush, or a picture whose black
// pixels are transparent; a hand cursor where the window asks for one.
class SkinButton : public QPushButton {
  public:
    explicit SkinButton(QWidget* parent);

    void SetPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }
    void SetBackground(const QColor& colour) { background_ = colour; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void DrawFocus(QPainter& painter);
    bool keyboardFocus_ = false;
    QPixmap picture_;
    QColor background_{204, 204, 204};
};

}  // namespace tarn
