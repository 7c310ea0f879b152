// A notice of the tool's own (device access, update lock) reaches the window from any thread as
// a box in the window's style, in the lower left where no status line stands, without blocking
// the window or the caller; an unattended run closes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <thread>

#include "tests/ui/ui_fixture.h"
#include "ui/notice_box.h"
#include "ui/rich_text_box.h"
#include "ui/skin_button.h"

namespace tarn {
namespace {

QList<NoticeBox*> NoticeBoxes() {
    QList<NoticeBox*> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<QWidget*> candidates = top->findChildren<QWidget*>(kNoticeBoxName);
        if (top->objectName() == QLatin1String(kNoticeBoxName)) candidates.append(top);
        for (QWidget* widget : candidates)
            if (widget->isVisible()) found.append(static_cast<NoticeBox*>(widget));
    }
    return found;
}

void Flush() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class Notices : public ::testing::TestWithParam<bool> {};

TEST_P(Notices, FromAWorkerThreadInTheWindowsStyleClearOfTheStatusList) {
    const bool large = GetParam();
    WindowFixture f(large);
    ShowPreviewPage(*f.session, WizardPage::MasterUpgrade, 0x07);
    std::thread worker(
        [&] { ShowNoticeBox(&f.window(), "The speaker at /dev/hidraw7 cannot be opened"); });
    worker.join();
    EXPECT_TRUE(NoticeBoxes().isEmpty()) << "made on the GUI thread, not in the caller";
    QTRY_COMPARE(NoticeBoxes().size(), 1);

    NoticeBox* box = NoticeBoxes().front();
    EXPECT_EQ(box->message->text().toStdString(), "The speaker at /dev/hidraw7 cannot be opened");
    EXPECT_TRUE(f.window().isAncestorOf(box)) << "drawn inside the window";
    EXPECT_FALSE(box->isWindow());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The window's own face at the window's sizes, not a stock dialog's.
    EXPECT_EQ(box->message->font().pixelSize(), large ? 22 : 15);
    EXPECT_EQ(QFontInfo(box->message->font()).family(),
              QFontInfo(f.window().nextButton->font()).family());
    // Covers neither the status list, the bar's line, the note nor the buttons.
    const QRect place = box->geometry();
    for (ControlId covered : {C::StatusList, C::UpdateNote, C::PercentText, C::TopPanelNote,
                              C::ImportantHeading, C::NextButton, C::BackButton}) {
        QWidget* other = f.Find(covered);
        ASSERT_NE(other, nullptr) << covered;
        EXPECT_FALSE(place.intersects(other->geometry())) << covered;
    }
    // Its text fits: no line is cut off below.
    EXPECT_LE(box->message->heightForWidth(box->message->width()), box->message->height());

    QTest::mouseClick(box->ok, Qt::LeftButton);
    Flush();
    EXPECT_TRUE(NoticeBoxes().isEmpty());
}

TEST_P(Notices, AnUnattendedRunClosesThemAll) {
    WindowFixture f(GetParam());
    ShowNoticeBox(&f.window(), "Sleep is not held off during the update");
    ShowNoticeBox(&f.window(), "The speaker at /dev/hidraw7 cannot be opened");
    QTRY_COMPARE(NoticeBoxes().size(), 2);
    CloseNoticeBoxes(&f.window());
    Flush();
    EXPECT_TRUE(NoticeBoxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, Notices, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return caseInfo.param ? "large" : "normal"; });

TEST(NoticeBox, AWindowGoneBeforeTheBoxShowsGetsNone) {
    auto* window = new QWidget;
    ShowNoticeBox(window, "late");
    delete window;
    QApplication::processEvents();
    EXPECT_TRUE(NoticeBoxes().isEmpty());
}

TEST(NoticeBox, WithoutAWindowItStandsOnItsOwn) {
    ShowNoticeBox(nullptr, "No display window yet");
    QTRY_COMPARE(NoticeBoxes().size(), 1);
    NoticeBox* box = NoticeBoxes().front();
    EXPECT_TRUE(box->isWindow());
    box->close();
    Flush();
}

}  // namespace
}  // namespace tarn
