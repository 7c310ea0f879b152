#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "ui/control_ids.h"
#include "ui/notice_box.h"

namespace tarn {
namespace {

// The owner-drawn classes carry no meta-object of their own, so they are told apart by the
// Qt class they derive from and their object name (the control id).
QAccessibleInterface* Interface(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const QString name = object->objectName();
    if ((className == QLatin1String("QDialog") && name == ObjectName(ControlId::AlertWindow)) ||
        (className == QLatin1String("QWidget") && name == QLatin1String(kNoticeBoxName)))
        return new QAccessibleWidget(widget, QAccessible::AlertMessage);
    if (className == QLatin1String("QTextEdit")) {
        bool isId = false;
        const int id = name.toInt(&isId);
        if (isId && IsStatusPanelText(id))
            return new QAccessibleWidget(widget, QAccessible::StaticText);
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
