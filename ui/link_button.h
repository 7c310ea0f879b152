#pragma once

#include <QPushButton>

#include "ui/focus_cue.h"

namespace tarn {

// A button that looks like a link in running text: blue and underlined, with the hand cursor.
// Reached with Tab and pressed with Space like the window's other buttons.
class LinkButton : public QPushButton {
  public:
    LinkButton(const QString& text, QWidget* parent);

    // The size of its text in its font, with room for the focus frame.
    QSize sizeHint() const override;
    // From the top of the button at its size hint to its text's baseline.
    int BaselineOffset() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    FocusCue focusCue_;
};

}  // namespace tarn
