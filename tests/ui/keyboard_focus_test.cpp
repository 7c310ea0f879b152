// The keyboard as a person uses it: the focus frame shows before Space can press anything, a
// click leaves no frame behind, and Tab reaches every control that takes input.
#include <QAbstractItemView>
#include <QTest>
#include <atomic>
#include <thread>

#include "tests/ui/ui_fixture.h"
#include "wizard/alerts.h"

namespace tarn {
namespace {

// The focus frame is a dotted line in the accent blue one pixel inside the control: a dot every
// few pixels of that row, across the control's width.
bool ShowsFocusFrame(QWidget* widget) {
    const QImage shot = widget->grab().toImage();
    const QColor accent(0, 120, 215);
    const int row = static_cast<int>(shot.devicePixelRatio());
    int dots = 0;
    for (int x = 0; x < shot.width(); ++x) dots += shot.pixelColor(x, row) == accent ? 1 : 0;
    return dots >= shot.width() / 4;
}

void Press(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
    Settle();
}

TEST(KeyboardFocus, SpaceInAnAlertFirstShowsTheFocusThenPresses) {
    WindowFixture f(false);
    for (const AlertKind kind : kAllAlertKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        ShowPreviewPage(*f.session, WizardPage::Guide6, 0);
        std::atomic<bool> answered{false};
        std::thread supervisor([&] {
            f.wizard().RaiseAlert(kind);
            answered.store(true);
        });
        ASSERT_TRUE(PumpUntil([&] { return f.session->view.openAlert() != nullptr; }));
        Settle();
        AlertDlg& d = *f.session->view.openAlert();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        Settle();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // The keyboard answered the alert before: this one shows its focus from the start.
        if (kind != kAllAlertKinds[0]) {
            EXPECT_TRUE(ShowsFocusFrame(focused));
        }
        // A click hides the frames, as for someone who uses the mouse.
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(3, 3));
        Settle();
        EXPECT_FALSE(ShowsFocusFrame(focused)) << "a frame after a click";
        Press(Qt::Key_Space);
        EXPECT_TRUE(d.isVisible()) << "Space pressed a button whose focus could not be seen";
        EXPECT_EQ(QApplication::focusWidget(), focused);
        EXPECT_TRUE(ShowsFocusFrame(focused));
        if (focused == d.list) Press(Qt::Key_Tab);  // the speaker list opens on Space
        Press(Qt::Key_Space);
        const bool closed = PumpUntil([&] { return answered.load(); });
        EXPECT_TRUE(closed) << "the second Space, on a framed button, answers";
        if (!closed) f.session->view.Shutdown();
        supervisor.join();
        Settle();
    }
}

TEST(KeyboardFocus, AfterClicksSpaceNeitherClosesNorTurnsThePage) {
    WindowFixture f(false);
    MainWindow& w = f.window();
    for (int page = 0; page < 6; ++page) {
        QTest::mouseClick(w.nextButton, Qt::LeftButton);
        Settle();
    }
    ASSERT_EQ(w.shownPage(), WizardPage::Guide6);
    std::thread([&] {
        f.wizard().updateMask.store(0x07);
        f.wizard().GoToPage(WizardPage::ReadJson);
    }).join();
    Settle();
    for (const WizardPage page : {WizardPage::Guide6, WizardPage::ReadJson}) {
        ShowPreviewPage(*f.session, page, 0x07);
        QTest::mouseClick(w.Label(C::UpdateTitle), Qt::LeftButton);  // the mouse again
        Settle();
        if (QWidget* focused = QApplication::focusWidget()) {
            EXPECT_FALSE(ShowsFocusFrame(focused))
                << "a stray frame on " << focused->objectName().toStdString();
        }
        if (QApplication::focusWidget()) Press(Qt::Key_Space);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.shownPage(), page);
    }
}

TEST(KeyboardFocus, TabReachesThePickersAndSaveAsDefaultAndShowsIt) {
    WindowFixture f(false);
    MainWindow& w = f.window();
    struct Stop {
        WizardPage page;
        QWidget* control;
    };
    for (const Stop& stop : {Stop{WizardPage::Guide0, w.saveAsDefault},
                             Stop{WizardPage::VersionCompare, w.regionPicker}}) {
        ShowPreviewPage(*f.session, stop.page, 0x07);
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        Settle();
        bool reached = false;
        for (int tab = 0; tab < 12 && !reached; ++tab) {
            QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
            QTest::keyClick(from, Qt::Key_Tab);
            Settle();
            reached = QApplication::focusWidget() == stop.control;
        }
        ASSERT_TRUE(reached) << stop.control->objectName().toStdString();
        EXPECT_TRUE(ShowsFocusFrame(stop.control)) << stop.control->objectName().toStdString();
    }
}

TEST(KeyboardFocus, ArrowsOnTheRegionPickerOpenItsListThroughTheRegionQuestion) {
    WindowFixture f(false);
    MainWindow& w = f.window();
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x07);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.regionPicker->setFocus(Qt::TabFocusReason);
    Settle();
    const int before = w.regionPicker->currentIndex();
    // The region question is modal on the GUI thread: answer it from inside its loop.
    std::atomic<bool> asked{false};
    QTimer::singleShot(50, [&] {
        if (AlertDlg* question = f.session->view.openAlert()) {
            asked.store(true);
            question->done(1);
        }
    });
    Press(Qt::Key_Down);  // shows where the focus is
    EXPECT_FALSE(asked.load());
    Press(Qt::Key_Down);
    EXPECT_TRUE(asked.load());
    EXPECT_EQ(w.regionPicker->currentIndex(), before) << "an arrow changed the region blindly";
    EXPECT_TRUE(w.regionPicker->view()->isVisible());
    w.regionPicker->hidePopup();
}

}  // namespace
}  // namespace tarn
