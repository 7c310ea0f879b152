#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "ui/accessible_controls.h"
#include "ui/accessible_version_table.h"
#include "ui/control_ids.h"
#include "ui/icon_button.h"
#include "ui/notice_box.h"
#include "ui/progress_bar.h"

namespace tarn {
namespace {

// A text box read as one static text: its viewport and scroll bars are no parts of it.
class StaticTextAccess : public QAccessibleWidget {
  public:
    explicit StaticTextAccess(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::StaticText) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// The owner-drawn classes carry no meta-object of their own, so they are told apart by the
// Qt class they derive from and their object name (the control id), or by their C++ type.
QAccessibleInterface* Interface(const QString& className, QObject* object) {
    if (auto* table = dynamic_cast<VersionTableObject*>(object))
        return MakeVersionTableAccess(table);
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const QString name = object->objectName();
    if ((className == QLatin1String("QDialog") && name == ObjectName(ControlId::AlertWindow)) ||
        (className == QLatin1String("QWidget") && name == QLatin1String(kNoticeBoxName)))
        return new QAccessibleWidget(widget, QAccessible::AlertMessage);
    if (className == QLatin1String("QAbstractButton"))
        if (auto* button = dynamic_cast<CIconButton*>(object)) return MakeTickBoxAccess(button);
    if (className == QLatin1String("QWidget")) {
        // A plain widget is a "filler" to a screen reader; the main window is a window.
        if (widget->isWindow() && name == ObjectName(ControlId::MainWindow))
            return new QAccessibleWidget(widget, QAccessible::Window);
        if (auto* bar = dynamic_cast<ProgressBar*>(object)) return MakeProgressBarAccess(bar);
        if (name == QLatin1String(kClientAreaName)) return MakeClientAccess(widget);
    }
    if (className == QLatin1String("QTextEdit")) {
        bool isId = false;
        const int id = name.toInt(&isId);
        if (isId && IsStatusPanelText(id)) return new StaticTextAccess(widget);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&Interface);
        return true;
    }();
    (void)installed;
}

}  // namespace tarn
