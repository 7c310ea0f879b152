#include "ui/notice_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace tarn {

void ShowNoticeBox(QWidget* parent, const std::string& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QPointer<QWidget> owner(parent);
    const bool hadParent = parent != nullptr;
    const QString message = QString::fromStdString(text);
    QMetaObject::invokeMethod(
        app,
        [owner, hadParent, message] {
            if (hadParent && !owner) return;  // the window went away meanwhile
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("tarn-update"),
                                        message, QMessageBox::Ok, owner.data());
            box->setObjectName(QString::fromLatin1(kNoticeBoxName));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);
            box->show();
        },
        Qt::QueuedConnection);
}

}  // namespace tarn
