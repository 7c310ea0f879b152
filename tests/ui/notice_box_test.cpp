// A notice of the tool's own (device access, sleep lock) reaches the window from any thread as
// a small box beside it, without blocking the window or the caller.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <thread>

#include "ui/notice_box.h"

namespace tarn {
namespace {

QList<QMessageBox*> NoticeBoxes() {
    QList<QMessageBox*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box && box->objectName() == QLatin1String(kNoticeBoxName) && box->isVisible())
            found.append(box);
    return found;
}

void CloseAll() {
    for (QMessageBox* box : NoticeBoxes()) box->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(NoticeBox, FromAWorkerThreadShowsOneNonModalBoxOverTheWindow) {
    QWidget window;
    window.show();
    std::thread worker(
        [&] { ShowNoticeBox(&window, "The speaker at /dev/hidraw7 cannot be opened"); });
    worker.join();
    EXPECT_TRUE(NoticeBoxes().isEmpty()) << "made on the GUI thread, not in the caller";
    QTRY_COMPARE(NoticeBoxes().size(), 1);

    QMessageBox* box = NoticeBoxes().front();
    EXPECT_EQ(box->text().toStdString(), "The speaker at /dev/hidraw7 cannot be opened");
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    CloseAll();
}

TEST(NoticeBox, AWindowGoneBeforeTheBoxShowsGetsNone) {
    auto* window = new QWidget;
    ShowNoticeBox(window, "late");
    delete window;
    QApplication::processEvents();
    EXPECT_TRUE(NoticeBoxes().isEmpty());
}

}  // namespace
}  // namespace tarn
