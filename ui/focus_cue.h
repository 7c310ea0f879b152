#pragma once

#include <QKeyEvent>
#include <QPainter>
#include <QRect>
#include <QWidget>

namespace tarn {

// Whether the controls show where the keyboard focus is, for the whole program (GUI thread
// only). The frames appear once the keyboard is used (Tab, or a key on a control) and go again
// when the pointer is pressed, so a click, a page switch or a window that opens leaves no frame.
// A key that only reveals the frame does nothing else: Space never presses a control whose focus
// the user could not see.
class FocusCue {
  public:
    // Watches the program's input from now on; a new main window starts with the frames hidden.
    static void Watch();
    static void Hide();

    // For a control: `always` shows the frame whenever it has the focus (a safe answer that
    // has it first).
    explicit FocusCue(bool always = false) : always_(always) {}
    void ShowAlways() { always_ = true; }

    // True when the key was taken to reveal the frame; the control then ignores it.
    bool RevealOn(QWidget& control, const QKeyEvent& event) const;
    // Draws the dotted frame inside `rect` when the control has the focus and frames show.
    void Draw(const QWidget& control, QPainter& painter, const QRect& rect) const;

  private:
    bool always_;
};

}  // namespace tarn
