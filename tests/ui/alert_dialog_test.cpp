// The alert dialog raised through the wizard as the supervisor raises it: place, labels,
// message formats, links, the speaker list and the keyboard.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "tests/ui/ui_fixture.h"
#include "ui/rich_text_box.h"
#include "wizard/alerts.h"

namespace tarn {
namespace {

// What one kind of alert must show. Sizes are those of the normal layout; the test scales them for
// the large one.
struct AlertCase {
    AlertKind kind;
    const char* ok;
    const char* cancel;  // nullptr: hidden
    bool tall;
    int body;  // twips of lines 1 on
};

// Labels are compared exactly, including case: LeftSpeakerDisconnected has "Restart update" with a
// small u, unlike the other restart buttons.
const AlertCase kCases[] = {
    {AlertKind::UnFindSpeaker, "Restart Update", nullptr, true, 225},
    {AlertKind::LeftSpeakerDisconnected, "Restart update", nullptr, false, 195},
    {AlertKind::UnFindSpeakerInNetwork, "Restart Update", "Retry", true, 225},
    {AlertKind::SpeakerChoice, "Confirm", "Restart Update", false, 225},
    {AlertKind::RegionConflict, "Continue", "Cancel", false, 225},
    {AlertKind::WiFiConnectionLost, "Retry", nullptr, false, 225},
    {AlertKind::UpdateUnsuccessful, "Exit", nullptr, true, 225},
    {AlertKind::UnableToReachServer, "Restart Update", nullptr, true, 195},
    {AlertKind::DataTransmissionFail, "Exit", nullptr, true, 195},
    {AlertKind::SpeakerConnectionLost, "Exit", nullptr, true, 195},
    {AlertKind::UpdateToolAvailable, "Exit", nullptr, true, 195},
};

// Built from a width and height because a Box's x2 and y2 lie just past the last pixel, while
// QRect's right() and bottom() name the last pixel itself.
QRect R(const Box& b) {
    return QRect(b.x1, b.y1, b.width(), b.height());
}

// The parameter picks the layout: true is the large one.
class AlertKinds : public ::testing::TestWithParam<bool> {};

TEST_P(AlertKinds, RectanglesLabelsAndFormats) {
    const bool large = GetParam();
    WindowFixture f(large);
    // Moves the window off the screen's corner, so that a dialog placed by screen coordinates
    // instead of the window's would be noticed.
    f.window().move(40, 20);
    Settle();
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x07);
    // Read once for all kinds, which holds as long as the window stays where it is during the
    // loop.
    const QRect main = f.window().frameGeometry();
    for (const AlertCase& c : kCases) {
        const int kind = static_cast<int>(c.kind);
        // The result is checked after the call, because the expectations in the callback would be
        // skipped without a word if the alert never opened.
        const bool shown = RaisePreviewAlert(
            *f.session, c.kind,
            [&](AlertDlg& d) {
                // The dialog is given by its distances from the window's four edges. In the normal
                // layout a window of 1026 x 562 leaves 1026 - 350 - 314 = 362 across and, for a
                // tall alert, 562 - 142 - 172 = 248 down; a short one gets 562 - 182 - 194 = 186.
                const int dx = large ? 525 : 350;
                const int right = large ? 471 : 314;
                int top, bottom;
                if (c.tall) {
                    top = large ? 213 : 142;
                    bottom = large ? 258 : 172;
                } else {
                    top = large ? 273 : 182;
                    bottom = large ? 291 : 194;
                }
                // QRect's corner points are both inside the rectangle. Adding 1 to right() gives
                // the window's outer edge, subtracting the distance gives the dialog's outer edge,
                // and the last 1 steps back to its last pixel.
                EXPECT_EQ(d.geometry(), QRect(QPoint(main.x() + dx, main.y() + top),
                                              QPoint(main.right() + 1 - right - 1,
                                                     main.bottom() + 1 - bottom - 1)))
                    << "kind " << kind;
                // Stated as plain numbers too, so a changed size of the main window fails here
                // although the distances above still fit.
                EXPECT_EQ(d.width(), large ? 542 : 362);
                EXPECT_EQ(d.height(), c.tall ? (large ? 371 : 248) : (large ? 278 : 186));
                const AlertGeometry& g = d.geometryOfLayout();
                // The widgets are compared with the layout the dialog itself uses; the numbers in
                // that layout have their own tests in canvas_test.cpp.
                EXPECT_EQ(d.ok->geometry(), R(g.ok));
                EXPECT_EQ(d.message->geometry(), R(g.message));
                EXPECT_EQ(d.ok->text().toStdString(), c.ok) << "kind " << kind;
                EXPECT_EQ(d.cancel->isVisible(), c.cancel != nullptr) << "kind " << kind;
                // A hidden button's text and place are left unchecked.
                if (c.cancel) {
                    EXPECT_EQ(d.cancel->text().toStdString(), c.cancel);
                    EXPECT_EQ(d.cancel->geometry(), R(g.cancel));
                }
                EXPECT_EQ(d.ok->font().pixelSize(), large ? 23 : 15);
                EXPECT_EQ(d.list->isVisible(), c.kind == AlertKind::SpeakerChoice);
                // Message: headline and body sizes, exact first lines.
                const double t = large ? 1.5 : 1.0;
                // Block 0 is the headline and block 1 the first line of the body.
                QTextDocument* doc = d.message->document();
                QTextCursor at(doc->findBlockByNumber(0));
                at.movePosition(QTextCursor::NextCharacter);
                // charFormat() describes the character before the cursor, hence the step over the
                // first one. Twenty twips make a point: 300 gives 15 points, and 450 in the large
                // layout gives 22.5.
                EXPECT_DOUBLE_EQ(at.charFormat().fontPointSize(), static_cast<int>(300 * t) / 20.0)
                    << "kind " << kind;
                QTextCursor body(doc->findBlockByNumber(1));
                body.movePosition(QTextCursor::NextCharacter);
                // The scaled size is cut to whole twips before the division: 195 * 1.5 = 292.5
                // becomes 292, which is 14.6 points.
                EXPECT_DOUBLE_EQ(body.charFormat().fontPointSize(),
                                 static_cast<int>(c.body * t) / 20.0)
                    << "kind " << kind;
                const bool bold = c.kind == AlertKind::UnFindSpeaker ||
                                  c.kind == AlertKind::UnFindSpeakerInNetwork;
                EXPECT_EQ(body.charFormat().fontWeight(), bold ? QFont::Bold : QFont::Normal);
                // At 96 dots per inch a pixel is 1440 / 96 = 15 twips, so the headline's line is
                // 20 pixels high, or 30 in the large layout.
                EXPECT_DOUBLE_EQ(ExactLineHeight(QTextCursor(doc->findBlockByNumber(0))),
                                 static_cast<int>(300 * t) / 15.0);
                // A failure's "Details" link stands inside the message box, clear of the
                // buttons; a choice, a question and the news of a newer tool have none.
                const bool failure =
                    AlertInfoOf(c.kind).code != 0 && c.kind != AlertKind::UpdateToolAvailable;
                // Has to be an ASSERT, since the link is dereferenced below. It leaves only this
                // callback; the loop goes on with the next kind.
                ASSERT_EQ(d.detailsLink != nullptr, failure) << "kind " << kind;
                if (failure) {
                    // The link's rectangle is compared directly with those of the message and the
                    // button, which has meaning only while all three share one parent.
                    EXPECT_TRUE(d.message->geometry().contains(d.detailsLink->geometry()))
                        << "kind " << kind << ": link at " << d.detailsLink->x() << ","
                        << d.detailsLink->y();
                    EXPECT_LT(d.detailsLink->geometry().bottom(), d.ok->y()) << "kind " << kind;
                }
                const QString text = d.message->toPlainText();
                // The bullets depend on the wizard's current page, so the expected text is built
                // while the alert is open and that page still stands.
                EXPECT_EQ(text.toStdString(),
                          AlertText(c.kind, f.config.supportEmail,
                                    UnFindSpeakerBullets(f.wizard().currentPage())));
            },
            c.kind == AlertKind::SpeakerChoice || c.kind == AlertKind::RegionConflict ? 1 : 2);
        EXPECT_TRUE(shown) << "kind " << kind;
        // An answer can lead the wizard to another page, so the starting page is shown again
        // before the next kind.
        ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x07);
    }
}

// A paragraph with an exact line height keeps it on the lines it wraps onto.
TEST_P(AlertKinds, WrappedLinesKeepTheirParagraphsExactHeight) {
    WindowFixture f(GetParam());
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x07);
    for (const AlertKind kind : {AlertKind::UpdateUnsuccessful, AlertKind::UpdateToolAvailable}) {
        RaisePreviewAlert(
            *f.session, kind,
            [&](AlertDlg& d) {
                QTextDocument* doc = d.message->document();
                // Wraps the text at the width that is visible, so that the lines measured are the
                // ones a user sees.
                doc->setTextWidth(d.message->viewport()->width());
                const QTextBlock body = doc->findBlockByNumber(1);
                const QTextLayout* layout = body.layout();
                // With a single line the loop below would compare nothing and the test would pass
                // without having checked a wrapped line.
                ASSERT_GE(layout->lineCount(), 2) << "kind " << static_cast<int>(kind);
                const double exact = ExactLineHeight(QTextCursor(body));
                // Measures from the top of one line to the top of the next, which is the height
                // the paragraph really takes per line. The small tolerance allows for rounding in
                // the text layout.
                for (int line = 1; line < layout->lineCount(); ++line)
                    EXPECT_NEAR(layout->lineAt(line).y() - layout->lineAt(line - 1).y(), exact, 0.1)
                        << "kind " << static_cast<int>(kind) << ", line " << line;
            },
            2);
    }
}

// The generator replaces the index in the test names, so a layout can be picked by name, as in
// BothLayouts/AlertKinds.RectanglesLabelsAndFormats/large.
INSTANTIATE_TEST_SUITE_P(BothLayouts, AlertKinds, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return caseInfo.param ? "large" : "normal"; });

// Clicks the first character of `phrase` in the message.
void ClickPhrase(AlertDlg& d, const QString& phrase) {
    QTextCursor found = d.message->document()->find(phrase);
    // Ends only this helper when the phrase is missing; the caller carries on and notices later
    // that no page was opened.
    ASSERT_FALSE(found.isNull());
    QTextCursor inside(d.message->document());
    // Two characters in, the cursor stands well inside the phrase, so a pixel of rounding to
    // either side still hits it.
    inside.setPosition(found.selectionStart() + 2);
    const QRect where = d.message->cursorRect(inside);
    // cursorRect() is in the viewport's coordinates, so the click goes to the viewport and not to
    // the text box around it.
    QTest::mouseClick(d.message->viewport(), Qt::LeftButton, {}, where.center());
}

TEST(AlertLinks, OpenTheConfiguredPages) {
    WindowFixture f(false);
    // The pages are set before an alert is raised, as the click has to find them in place.
    f.config.productPage = "https://product.example.org/tarn-wireless";
    f.config.supportPage = "https://support.example.org/product-support";
    ShowPreviewPage(*f.session, WizardPage::WifiReboot, 0x07);
    RaisePreviewAlert(
        *f.session, AlertKind::WiFiConnectionLost,
        [&](AlertDlg& d) {
            // Clicks need both: an enabled widget, and one that does not let mouse events through
            // to what lies beneath.
            EXPECT_TRUE(d.message->isEnabled());
            EXPECT_FALSE(d.message->testAttribute(Qt::WA_TransparentForMouseEvents));
            ClickPhrase(d, QStringLiteral("click here"));
        },
        2);
    RaisePreviewAlert(
        *f.session, AlertKind::UpdateToolAvailable,
        [&](AlertDlg& d) { ClickPhrase(d, QStringLiteral("Brask Support page")); }, 2);
    // Other kinds' messages take no clicks.
    RaisePreviewAlert(
        *f.session, AlertKind::UnableToReachServer,
        [&](AlertDlg& d) {
            EXPECT_TRUE(d.message->testAttribute(Qt::WA_TransparentForMouseEvents));
        },
        2);
    // Stops before the elements below are read from a list that is too short. The addresses stand
    // in the order of the clicks.
    ASSERT_EQ(f.openedUrls.size(), 2u);
    EXPECT_EQ(f.openedUrls[0], "https://product.example.org/tarn-wireless");
    EXPECT_EQ(f.openedUrls[1], "https://support.example.org/product-support");
}

// One character in, charFormat() describes the phrase's first character. A phrase that does not
// occur gives false, just as plain text does.
bool IsLink(AlertDlg& d, const QString& phrase) {
    QTextCursor found = d.message->document()->find(phrase);
    if (found.isNull()) return false;
    QTextCursor inside(d.message->document());
    inside.setPosition(found.selectionStart() + 1);
    return inside.charFormat().isAnchor();
}

TEST(AlertLinks, TheShortSupportAddressIsALinkWhereverItStands) {
    // No alert text names the address; one that is also a phrase of a text stands in for it.
    WindowFixture f(false);
    f.config.productPage = "https://product.example.org/tarn-wireless";
    f.config.supportShortAddress = "Error code:203";
    ShowPreviewPage(*f.session, WizardPage::WifiReboot, 0x07);
    RaisePreviewAlert(
        *f.session, AlertKind::WiFiConnectionLost,
        [&](AlertDlg& d) {
            EXPECT_TRUE(IsLink(d, QStringLiteral("click here")));
            EXPECT_TRUE(IsLink(d, QStringLiteral("Error code:203")));
            EXPECT_FALSE(IsLink(d, QStringLiteral("Please improve")));
            // The address is shown as a link, but a click on it opens this kind's one page: the
            // product page is what is expected below.
            ClickPhrase(d, QStringLiteral("Error code:203"));
        },
        2);
    // Changed between two alerts of the same window, so each alert must read the address anew. The
    // spelling follows this kind's text, with blanks around the colon.
    f.config.supportShortAddress = "Error code : 202";
    ShowPreviewPage(*f.session, WizardPage::MasterUpgrade, 0x07);
    RaisePreviewAlert(
        *f.session, AlertKind::DataTransmissionFail,
        [&](AlertDlg& d) {
            EXPECT_TRUE(IsLink(d, QStringLiteral("Error code : 202")));
            // A kind without a page of its own opens nothing.
            EXPECT_TRUE(d.message->testAttribute(Qt::WA_TransparentForMouseEvents));
        },
        2);
    // One entry for the one click made; the second alert must add nothing.
    ASSERT_EQ(f.openedUrls.size(), 1u);
    EXPECT_EQ(f.openedUrls[0], "https://product.example.org/tarn-wireless");
}

TEST(AlertLinks, OnlyLeftClicksReachTheMessage) {
    WindowFixture f(false);
    ShowPreviewPage(*f.session, WizardPage::WifiReboot, 0x07);
    RaisePreviewAlert(
        *f.session, AlertKind::WiFiConnectionLost,
        [&](AlertDlg& d) {
            // Right on the link, where the text would offer to copy its address.
            QWidget* text = d.message->viewport();
            QTextCursor link = d.message->document()->find(QStringLiteral("click here"));
            // The start of the selection is read before setPosition() drops the selection, so the
            // cursor ends up inside the link.
            link.setPosition(link.selectionStart() + 2);
            const QPoint at = d.message->cursorRect(link).center();
            QTest::mouseClick(text, Qt::RightButton, {}, at);
            // QTest's click sends only the press and release, so the event that would open a menu
            // is sent by hand.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, text->mapToGlobal(at));
            QApplication::sendEvent(text, &menu);
            Settle();
            QWidget* popup = QApplication::activePopupWidget();
            EXPECT_EQ(popup, nullptr);
            // An open menu would hold on to the mouse and keyboard and disturb the rest of the
            // run.
            if (popup) popup->close();
        },
        2);
}

TEST(AlertSpeakerList, PickingSetsTheSelectionAtOnce) {
    WindowFixture f(false);
    ShowPreviewPage(*f.session, WizardPage::Guide6, 0);
    RaisePreviewAlert(
        *f.session, AlertKind::SpeakerChoice,
        [&](AlertDlg& d) {
            ASSERT_EQ(d.list->count(), 2);  // the list stops at the first empty name
            EXPECT_EQ(d.list->currentIndex(), 0);
            EXPECT_EQ(d.list->itemText(1).toStdString(), "Kitchen");
            EXPECT_EQ(f.subsystems.selectedSpeaker.load(), 0);
            d.list->setCurrentIndex(1);
            // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so
            // the signal is sent by hand.
            emit d.list->activated(1);
            // Checked before any button is pressed: the choice takes effect on picking, not on
            // confirming.
            EXPECT_EQ(f.subsystems.selectedSpeaker.load(), 1);
        },
        1);
    EXPECT_EQ(f.subsystems.selectedSpeaker.load(), 1);
}

TEST(AlertKeyboard, EnterAndEscapeLeaveItOpen) {
    WindowFixture f(false);
    ShowPreviewPage(*f.session, WizardPage::Download, 0x07);
    RaisePreviewAlert(
        *f.session, AlertKind::UpdateUnsuccessful,
        [&](AlertDlg& d) {
            // Each key goes to the dialog and to its button, because either may have the focus
            // when a user presses it. A plain QDialog would close on Escape.
            for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
                QTest::keyClick(&d, key);
                QTest::keyClick(d.ok, key);
            }
            Settle();
            EXPECT_TRUE(d.isVisible());
            // Both checks are needed: reject() also leaves 0, so the visibility rules out Escape,
            // while the result rules out an accepted dialog.
            EXPECT_EQ(d.result(), 0);
            // The buttons can be reached with the keyboard.
            EXPECT_EQ(d.ok->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
            // An autoDefault button would be pressed by Enter anywhere in the dialog.
            EXPECT_FALSE(d.ok->autoDefault());
        },
        2);
}

TEST(AlertAnswers, ButtonsEndTheDialogWithTheirAnswer) {
    WindowFixture f(false);
    ShowPreviewPage(*f.session, WizardPage::Guide6, 0);
    // Shared with the thread by reference, so it is declared before the thread and must outlive
    // it.
    std::atomic<bool> done{false};
    // The alert is raised from a second thread, leaving this one free to run the event loop in
    // which the dialog opens and is clicked.
    std::thread raiser([&] {
        f.wizard().RaiseAlert(AlertKind::UnFindSpeakerInNetwork);
        done.store(true);
    });
    ASSERT_TRUE(PumpUntil([&] { return f.session->view.openAlert() != nullptr; }));
    QTest::mouseClick(f.session->view.openAlert()->ok, Qt::LeftButton);
    // Keeps events running until RaiseAlert has returned; joining at once would stop the event
    // loop while the other thread may still need it.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    raiser.join();
    Settle();
    // "Restart Update" of kind 4: the network state is reset and page 1 shown.
    EXPECT_EQ(f.wizard().currentPage(), WizardPage::Guide1);
    // The wizard's page and the page the window shows are checked separately, since the window
    // follows the wizard.
    const auto calls = f.subsystems.Calls();
    // Only the presence of the call is checked, not its place among the others or how often it was
    // made.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ResetNetworkState"), calls.end());
    EXPECT_EQ(f.window().shownPage(), WizardPage::Guide1);
}

}  // namespace
}  // namespace tarn
