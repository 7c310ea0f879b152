// The speaker choice as a person makes it: the list opened on screen, the second speaker picked
// with the mouse or the keyboard, "Confirm" pressed, and page 8 naming the speaker picked.
#include <QAbstractItemView>
#include <QTest>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "tests/ui/ui_fixture.h"
#include "ui/rich_text_box.h"

namespace tarn {
namespace {

// Raises the choice from a supervisor thread, as the wizard does, lets `choose` answer it on
// screen, then shows page 8 with the speaker the wizard now holds.
void ChooseSpeaker(WindowFixture& f, const std::function<void(AlertDlg&)>& choose) {
    ShowPreviewPage(*f.session, WizardPage::Guide6, 0);
    std::atomic<bool> answered{false};
    std::thread supervisor([&] {
        f.wizard().RaiseAlert(AlertKind::SpeakerChoice);
        answered.store(true);
    });
    if (PumpUntil([&] { return f.session->view.openAlert() != nullptr; })) {
        // A real window system activates the dialog a moment after it shows; keys go to it then.
        AlertDlg& alert = *f.session->view.openAlert();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&alert));
        Settle();
        choose(alert);
    }
    if (!PumpUntil([&] { return answered.load(); })) {
        ADD_FAILURE() << "the choice was not answered on screen";
        f.session->view.Shutdown();
    }
    supervisor.join();
    std::thread([&] {
        f.wizard().updateMask.store(0x07);
        f.wizard().UpdateSpeakerTitle();
        f.wizard().GoToPage(WizardPage::VersionCompare);
    }).join();
    Settle();
}

std::string NamesColumn(WindowFixture& f) {
    return f.window().panel->names->toPlainText().toStdString();
}

// Both rows of the open list lie whole inside it, clear of any scroll arrow.
void ExpectBothNamesShown(const DropDownList& list) {
    QAbstractItemView* view = list.view();
    ASSERT_TRUE(view->isVisible());
    ASSERT_EQ(list.count(), 2);
    for (int row = 0; row < 2; ++row) {
        const QRect item = view->visualRect(view->model()->index(row, 0));
        EXPECT_TRUE(view->viewport()->rect().contains(item))
            << "row " << row << " at " << item.y() << ", list " << view->viewport()->height();
    }
    EXPECT_EQ(view->currentIndex().row(), 0);
}

// Sends a key to whatever has the keyboard focus, as a keyboard does.
void Press(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
    Settle();
}

class SpeakerChoice : public ::testing::TestWithParam<bool> {};

TEST_P(SpeakerChoice, TheSecondSpeakerPickedWithTheMouse) {
    WindowFixture f(GetParam());
    ChooseSpeaker(f, [&](AlertDlg& d) {
        QTest::mouseClick(d.list, Qt::LeftButton);
        Settle();
        ExpectBothNamesShown(*d.list);
        EXPECT_EQ(f.subsystems.selectedSpeaker.load(), 0);
        // The list takes no release that comes sooner after it opened than a double click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QAbstractItemView* view = d.list->view();
        const QRect second = view->visualRect(view->model()->index(1, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
        Settle();
        EXPECT_FALSE(view->isVisible());
        EXPECT_EQ(d.list->currentText().toStdString(), "Kitchen");
        EXPECT_EQ(f.subsystems.selectedSpeaker.load(), 1);  // at once, before "Confirm"
        QTest::mouseClick(d.ok, Qt::LeftButton);
    });
    EXPECT_EQ(NamesColumn(f).rfind("Kitchen\n", 0), 0u) << NamesColumn(f);
}

TEST_P(SpeakerChoice, TheSecondSpeakerPickedWithTheKeyboard) {
    for (const Qt::Key take : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        const std::unique_ptr<char[]> keyName(QTest::toString(take));  // the caller frees it
        SCOPED_TRACE(keyName.get());
        WindowFixture f(GetParam());
        ChooseSpeaker(f, [&](AlertDlg& d) {
            ASSERT_EQ(QApplication::focusWidget(), d.list);
            Press(Qt::Key_Down);  // the first key only shows where the focus is
            EXPECT_FALSE(d.list->view()->isVisible());
            Press(Qt::Key_Down);
            ExpectBothNamesShown(*d.list);
            Press(Qt::Key_Down);
            Press(take);
            EXPECT_FALSE(d.list->view()->isVisible());
            EXPECT_TRUE(d.isVisible());  // Enter took the entry, not the dialog's answer
            EXPECT_EQ(f.subsystems.selectedSpeaker.load(), 1);
            Press(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), d.cancel);
            Press(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), d.ok);
            Press(Qt::Key_Space);
        });
        EXPECT_EQ(NamesColumn(f).rfind("Kitchen\n", 0), 0u) << NamesColumn(f);
    }
}

TEST_P(SpeakerChoice, EscapeClosesOnlyTheList) {
    WindowFixture f(GetParam());
    ChooseSpeaker(f, [&](AlertDlg& d) {
        QTest::mouseClick(d.list, Qt::LeftButton);
        Settle();
        ASSERT_TRUE(d.list->view()->isVisible());
        Press(Qt::Key_Escape);
        EXPECT_FALSE(d.list->view()->isVisible());
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(f.subsystems.selectedSpeaker.load(), 0);
        QTest::mouseClick(d.ok, Qt::LeftButton);
    });
    EXPECT_EQ(NamesColumn(f).rfind("Living room\n", 0), 0u) << NamesColumn(f);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, SpeakerChoice, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return caseInfo.param ? "large" : "normal"; });

}  // namespace
}  // namespace tarn
