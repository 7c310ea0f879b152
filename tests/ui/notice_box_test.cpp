// A notice of the tool's own (device access, update lock) reaches the window from any thread as
// a strip in the window's style, in the footer band where no page has text, without blocking the
// window or the caller; its details show the whole text; it goes when withdrawn or dismissed,
// and an unattended run closes it.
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

// Searches by object name below each top-level window, because a strip is a child widget and not a
// window. findChildren leaves out the widget it starts from, so a top-level that bears the name
// itself is added by hand. The cast relies on that name being given to NoticeBox objects only.
// Hidden boxes are left out, so one that is closed but not yet deleted no longer counts. Siblings
// come in stacking order, which lets a test take back() as the uppermost.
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

// Finds a notice that is a window itself, which NoticeBoxes() cannot see since it looks for the
// strip's name. Gives the first visible match, or null while there is none, so callers can poll
// it.
NoticeDetails* OwnWindowNotice() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String(kNoticeDetailsName) && top->isVisible())
            return static_cast<NoticeDetails*>(top);
    return nullptr;
}

// processEvents alone does not carry out deleteLater() when no event loop is running, so the
// deferred deletions are sent explicitly, for all receivers. Pointers to a closed box or its
// details must not be used after this call.
void Flush() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class Notices : public ::testing::TestWithParam<bool> {};

// Two sentences on purpose: the strip is expected to show the first, up to "during the update.",
// and the details both.
constexpr const char* kLockText =
    "The computer may go to sleep or shut down during the update. Keep it awake and running "
    "until the update is complete.";

TEST_P(Notices, FromAWorkerThreadAStripInTheWindowsStyle) {
    const bool large = GetParam();
    WindowFixture f(large);
    ShowPreviewPage(*f.session, WizardPage::MasterUpgrade, 0x07);
    std::thread worker([&] {
        ShowNoticeBox(&f.window(), "The speaker at /dev/hidraw7 cannot be opened", "access");
    });
    // join() blocks the GUI thread without running its events, so the box can't exist yet at the
    // next check. It appears once QTRY_COMPARE runs the event loop.
    worker.join();
    EXPECT_TRUE(NoticeBoxes().isEmpty()) << "made on the GUI thread, not in the caller";
    QTRY_COMPARE(NoticeBoxes().size(), 1);

    NoticeBox* box = NoticeBoxes().front();
    EXPECT_EQ(box->message->text().toStdString(), "The speaker at /dev/hidraw7 cannot be opened");
    EXPECT_FALSE(box->details->isVisible()) << "one sentence has no details";
    EXPECT_TRUE(f.window().isAncestorOf(box)) << "drawn inside the window";
    EXPECT_FALSE(box->isWindow());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The window's own face at the window's sizes, not a stock dialog's.
    EXPECT_EQ(box->message->font().pixelSize(), large ? 22 : 15);
    // QFontInfo tells the family really used after font matching, where QFont would only repeat
    // the one asked for.
    EXPECT_EQ(QFontInfo(box->message->font()).family(),
              QFontInfo(f.window().nextButton->font()).family());
    // Its text fits: no line is cut off below.
    EXPECT_LE(box->message->heightForWidth(box->message->width()), box->message->height());

    QTest::mouseClick(box->ok, Qt::LeftButton);
    Flush();
    EXPECT_TRUE(NoticeBoxes().isEmpty());
}

// On every page the strip covers none of the page's controls and pictures, nor the band's
// maker name at its left.
TEST_P(Notices, ClearOfEveryPagesTextsAndPictures) {
    WindowFixture f(GetParam());
    MainWindow& w = f.window();
    ShowNoticeBox(&w, kLockText, "lock");
    QTRY_COMPARE(NoticeBoxes().size(), 1);
    NoticeBox* box = NoticeBoxes().front();
    EXPECT_LE(box->message->heightForWidth(box->message->width()), box->message->height())
        << "the headline fits in the strip";
    const QRect makerName = f.Mapped({14, 510, 160, 550});
    EXPECT_FALSE(box->geometry().intersects(makerName));
    // geometry() is relative to the parent, so the strip can be compared directly only with its
    // siblings, the direct children of this widget.
    QWidget* client = box->parentWidget();
    for (int number = 0; number <= 20; ++number) {
        // Leaves pages 0 to 15 and 20; the numbers 16 to 19 are passed over before anything is
        // cast to a page and shown.
        if (number > 15 && number < 20) continue;
        const auto page = static_cast<WizardPage>(number);
        ShowPreviewPage(*f.session, page, 0x07);
        for (QWidget* other : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Hidden siblings keep their geometry, so without this test a control that the page
            // does not show could count as covered.
            if (other == box || !other->isVisible()) continue;
            EXPECT_FALSE(box->geometry().intersects(other->geometry()))
                << "page " << number << ": covers " << other->objectName().toStdString();
        }
    }
}

TEST_P(Notices, DetailsShowTheWholeText) {
    WindowFixture f(GetParam());
    ShowNoticeBox(&f.window(), kLockText, "lock");
    QTRY_COMPARE(NoticeBoxes().size(), 1);
    NoticeBox* box = NoticeBoxes().front();
    EXPECT_EQ(box->message->text().toStdString(),
              "The computer may go to sleep or shut down during the update.");
    ASSERT_TRUE(box->details->isVisible());
    QTest::mouseClick(box->details, Qt::LeftButton);
    Settle();
    NoticeDetails* details = box->openDetails();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(details->message->text().toStdString(), kLockText);
    EXPECT_LE(details->message->heightForWidth(details->message->width()),
              details->message->height());
    QTest::mouseClick(details->ok, Qt::LeftButton);
    Flush();
    // Read after Flush(), once the deferred deletion of the closed details has run.
    EXPECT_EQ(box->openDetails(), nullptr);
    EXPECT_EQ(NoticeBoxes().size(), 1) << "the strip stays until its own OK";
}

TEST_P(Notices, AWithdrawnNoticeGoesAndANewerOneStandsOverAnOlder) {
    WindowFixture f(GetParam());
    ShowNoticeBox(&f.window(), "Older.", "access");
    ShowNoticeBox(&f.window(), kLockText, kUpdateLockNotice);
    // Notices with different ids stand side by side; the later one is last in the list.
    QTRY_COMPARE(NoticeBoxes().size(), 2);
    EXPECT_EQ(NoticeBoxes().back()->id(), kUpdateLockNotice);
    // The details are opened first so that the withdrawal has an open view to take down along with
    // its strip.
    QTest::mouseClick(NoticeBoxes().back()->details, Qt::LeftButton);
    Settle();
    // The wizard takes the lock's notice down when the update ends, from its own thread.
    std::thread([&] { f.session->view.WithdrawNotice(kUpdateLockNotice); }).join();
    QTRY_COMPARE(NoticeBoxes().size(), 1);
    // The search for the details below also finds hidden widgets, so they must be deleted by then,
    // not merely closed.
    Flush();
    EXPECT_EQ(NoticeBoxes().front()->id(), "access");
    EXPECT_TRUE(f.window().findChildren<QWidget*>(kNoticeDetailsName).isEmpty())
        << "its details go too";
}

TEST_P(Notices, AnUnattendedRunClosesThemAll) {
    WindowFixture f(GetParam());
    // Neither notice gets an id, yet two boxes are expected: sharing the default id must not make
    // one replace the other.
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
    // On the heap, so that the test can destroy it between the request and the event processing
    // that would show the box. The delete has to come before processEvents(), or the case is not
    // exercised.
    auto* window = new QWidget;
    ShowNoticeBox(window, "late");
    delete window;
    QApplication::processEvents();
    EXPECT_TRUE(NoticeBoxes().isEmpty());
}

TEST(NoticeBox, WithoutAWindowItStandsOnItsOwn) {
    ShowNoticeBox(nullptr, "No display window yet");
    NoticeDetails* box = nullptr;
    // The macro evaluates its expression again and again while events run, so the assignment
    // inside leaves the window found in box.
    QTRY_VERIFY((box = OwnWindowNotice()) != nullptr);
    EXPECT_TRUE(box->isWindow());
    EXPECT_EQ(box->message->text().toStdString(), "No display window yet");
    // Closed and flushed so that no top-level notice is left for a later test to find.
    box->close();
    Flush();
}

}  // namespace
}  // namespace tarn
