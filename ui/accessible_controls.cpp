/*
 * Puts accessibility interfaces on two custom widgets, one read as a check box and one as a
 * progress bar. Each interface keeps a typed pointer to its widget and asks it at every query, so
 * no copied state can go stale. The Make functions at the end are what the accessibility factory
 * calls.
 */
#include "ui/accessible_controls.h"

#include <QAccessibleWidget>
#include <algorithm>

#include "ui/icon_button.h"
#include "ui/progress_bar.h"

namespace tarn {
namespace {

class TickBoxAccess : public QAccessibleWidget {
  public:
    explicit TickBoxAccess(CIconButton* button)
        : QAccessibleWidget(button, QAccessible::CheckBox), button_(button) {}

    QString text(QAccessible::Text t) const override {
        // QAccessibleWidget does not look at a button's caption, so the caption fills in when no
        // accessible name is set.
        if (t == QAccessible::Name && button_->accessibleName().isEmpty()) return button_->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button_->ticked != 0;
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // Both actions go through click(), so the button's own clicked handling runs as for the
        // mouse and a disabled button does nothing.
        if (action == toggleAction() || action == pressAction())
            button_->click();
        else
            QAccessibleWidget::doAction(action);
    }

  private:
    CIconButton* button_;
};

class ProgressBarAccess : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit ProgressBarAccess(ProgressBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar), bar_(bar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // QAccessibleWidget does not offer the value interface itself; without this cast the bar's
        // value could not be queried.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    // What the bar shows: below its range it is empty, above it full.
    QVariant currentValue() const override {
        // std::clamp needs low <= high, so an inverted range collapses to its lower end: lower 10
        // and upper 5 give 10 for any position.
        return std::clamp(bar_->pos(), bar_->lower(), std::max(bar_->lower(), bar_->upper()));
    }
    void setCurrentValue(const QVariant&) override {}  // the update moves it, not the user
    QVariant maximumValue() const override { return bar_->upper(); }
    QVariant minimumValue() const override { return bar_->lower(); }
    QVariant minimumStepSize() const override { return 1; }

  private:
    ProgressBar* bar_;
};

}  // namespace

QAccessibleInterface* MakeTickBoxAccess(CIconButton* button) {
    return new TickBoxAccess(button);
}

QAccessibleInterface* MakeProgressBarAccess(ProgressBar* bar) {
    return new ProgressBarAccess(bar);
}

}  // namespace tarn
