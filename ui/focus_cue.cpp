/*
 * Keeps one program-wide flag that says whether focus frames are shown, and draws the frame for
 * controls that ask. InputWatcher changes the flag from the application's events. A control calls
 * RevealOn first in its key handler and Draw last in its paint handler.
 */
#include "ui/focus_cue.h"

#include <QApplication>
#include <QPointer>

namespace tarn {
namespace {

bool cuesShown = false;

bool IsActionKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Up ||
           key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
           key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_F4;
}

void RepaintFocusWidget() {
    if (QWidget* focused = QApplication::focusWidget()) focused->update();
}

// Tab shows the frames before the focus moves; a pointer press hides them.
class InputWatcher : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !cuesShown) {
                cuesShown = true;
                RepaintFocusWidget();
            }
        } else if (event->type() == QEvent::MouseButtonPress && cuesShown) {
            cuesShown = false;
            RepaintFocusWidget();
        }
        // Events are only observed and go on to their receivers.
        return false;
    }
};

}  // namespace

void FocusCue::Watch() {
    static QPointer<InputWatcher> watcher;
    // The watcher belongs to the application object, so the QPointer turns null with it and a
    // later call installs a new one.
    if (!watcher) {
        watcher = new InputWatcher(qApp);
        qApp->installEventFilter(watcher);
    }
    Hide();
}

void FocusCue::Hide() {
    cuesShown = false;
    RepaintFocusWidget();
}

bool FocusCue::RevealOn(QWidget& control, const QKeyEvent& event) const {
    // A held key never reveals the frame, and keys such as letters pass through untouched.
    if (cuesShown || always_ || event.isAutoRepeat() || !IsActionKey(event.key())) return false;
    cuesShown = true;
    control.update();
    return true;
}

void FocusCue::Draw(const QWidget& control, QPainter& painter, const QRect& rect) const {
    if (!control.hasFocus() || !(cuesShown || always_)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(0, 120, 215), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's size. A 100
    // pixel wide `rect` is framed from pixel 1 to pixel 98, one clear of each edge.
    painter.drawRect(rect.adjusted(1, 1, -2, -2));
    painter.restore();
}

}  // namespace tarn
