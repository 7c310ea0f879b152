// The custom controls and the window's own painting.
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include "resources/resource_ids.h"
#include "tests/ui/ui_fixture.h"
#include "ui/busy_animation.h"
#include "ui/icon_button.h"
#include "ui/progress_bar.h"
#include "ui/resources.h"
#include "wizard/page_content.h"

namespace tarn {
namespace {

// Range 1 to 1000 at 500 fills about half of the 100 pixels, so columns 0 and 40 lie in the bar
// and column 99 in the background.
TEST(ProgressCtrl, PaintsTheRowGradientWithoutText) {
    QWidget host;
    ProgressBar bar(&host);
    bar.barColour = QColor(0, 120, 215);
    bar.backColour = QColor(220, 220, 220);
    bar.SetRange(1, 1000);
    bar.setGeometry(0, 0, 100, 5);
    bar.SetPos(500);
    const QImage image = bar.grab().toImage();
    // The rows are barColour with 5, 10, 15, 30 and 25 added to each channel: row 0 turns (0, 120,
    // 215) into (5, 125, 220). The fourth row is the lightest, not the last.
    const QColor rows[5] = {
        {5, 125, 220}, {10, 130, 225}, {15, 135, 230}, {30, 150, 245}, {25, 145, 240}};
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(image.pixelColor(0, y), rows[y]) << "row " << y;
        EXPECT_EQ(image.pixelColor(40, y), rows[y]) << "row " << y;
        EXPECT_EQ(image.pixelColor(99, y), QColor(220, 220, 220)) << "row " << y;
    }
    // 0 lies below the range's lower end of 1 and must leave no bar at all, not even in the first
    // column.
    bar.SetPos(0);
    const QImage empty = bar.grab().toImage();
    for (int y = 0; y < 5; ++y) EXPECT_EQ(empty.pixelColor(0, y), QColor(220, 220, 220));
}

TEST(IconButton, DrawsItsBoxAndTogglesOnClick) {
    QWidget host;
    CIconButton button(&host, false);
    button.uncheckedBitmap = Picture(kCheckboxEmptyId);
    button.checkedBitmap = Picture(kCheckboxTickedId);
    button.setText(QStringLiteral("Save as default"));
    button.setGeometry(0, 0, 140, 38);
    host.show();
    // The 21-pixel box is centred in the height of 38: (38 - 21) / 2 gives 8 in whole pixels.
    EXPECT_EQ(button.BoxRect(), QRect(8, 8, 21, 21));
    button.ticked = 1;
    const QImage ticked = button.grab().toImage();
    // (7, 7) is just outside the box and shows the background. (18, 18) is 10 pixels into a box
    // that starts at 8, so it must match the picture's own pixel (10, 10).
    EXPECT_EQ(ticked.pixelColor(7, 7), QColor(Qt::white));
    EXPECT_EQ(ticked.pixelColor(18, 18), Picture(kCheckboxTickedId).toImage().pixelColor(10, 10));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.ticked, 0);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.ticked, 1);
}

TEST(Resources, EveryPictureAtItsSize) {
    for (const PictureResource& r : kPictureResources) {
        const QPixmap picture = Picture(r.id);
        EXPECT_EQ(picture.size(), QSize(r.width, r.height)) << r.id;
    }
    // An id without a picture gives a null pixmap.
    EXPECT_TRUE(Picture(999).isNull());
    EXPECT_EQ(HandCursor().hotSpot(), QPoint(5, 0));
    EXPECT_EQ(BusyFrame(kBusyAnimation, 0).size(), QSize(363, 4));
    // 91 is the last index of the 92 frames that ButtonSkinsAndWindowFrame counts.
    EXPECT_EQ(BusyFrame(kBusyAnimationLarge, 91).size(), QSize(545, 6));
    // Guards against a lookup that ignores the index and returns the same frame each time.
    EXPECT_NE(BusyFrame(kBusyAnimation, 10), BusyFrame(kBusyAnimation, 40));
    const QList<QSize> iconSizes = WindowIcon().availableSizes();
    for (const int size : {16, 32, 48, 256})
        EXPECT_TRUE(iconSizes.contains(QSize(size, size))) << "no " << size << "-pixel icon";
}

// A picture that asks for a face the tool does not bundle is drawn in whatever the machine has.
TEST(Resources, EveryPictureTextAsksForTheBundledFace) {
    // Collects the family names that the font files themselves declare, as these are what a
    // picture has to ask for. addApplicationFont returns -1 when a file cannot be loaded, which
    // ends the test.
    QStringList bundled;
    for (const char* file : kFontFiles) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        ASSERT_GE(id, 0) << file;
        bundled << QFontDatabase::applicationFontFamilies(id);
    }
    // Captures the whole attribute value, so a fallback list such as "A, B" is looked up as one
    // name and fails even when A is bundled.
    const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
    QDirIterator pictures(QStringLiteral(":/"), {QStringLiteral("*.svg")}, QDir::Files,
                          QDirIterator::Subdirectories);
    // Counts the pictures opened. Without the check at the end, a resource tree with no SVG in it
    // would pass with nothing examined.
    int read = 0;
    while (pictures.hasNext()) {
        QFile file(pictures.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++read;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = family.globalMatch(text); match.hasNext();) {
            const QString face = match.next().captured(1);
            EXPECT_TRUE(bundled.contains(face))
                << file.fileName().toStdString() << " asks for " << face.toStdString();
        }
    }
    EXPECT_GT(read, 0);
}

// The parameter selects the layout: true is the large one.
class Painting : public ::testing::TestWithParam<bool> {};

TEST_P(Painting, FooterBandOncePerPageSwitchAndTheVersionFrame) {
    const bool large = GetParam();
    WindowFixture f(large);
    MainWindow& w = f.window();
    // Uses up the footer paint still pending from the window's creation, so that the counts below
    // belong to the switch to Guide1.
    w.grab();
    // Only the queued page switch runs, not the paint it asks for.
    f.session->view.ShowPage(PageContentFor(WizardPage::Guide1, 0));
    QCoreApplication::sendPostedEvents(&w, QEvent::MetaCall);
    EXPECT_EQ(w.footerPending.load(), 1);
    const QImage first = w.grab().toImage();
    EXPECT_TRUE(w.lastPaintDrewFooter());
    EXPECT_EQ(w.footerPending.load(), 0);
    // No page switch came before this second paint, so it must leave the footer out.
    w.grab();
    EXPECT_FALSE(w.lastPaintDrewFooter());
    // The band covers client rows 499 to 558 (749 to 838) and leaves the last row white.
    const int top = large ? 749 : 499;
    // The bottom row is inclusive. The 1 added to both coordinates below goes from client to
    // window image: client (200, 499) is image pixel (201, 500).
    const int bottom = large ? 838 : 558;
    EXPECT_EQ(first.pixelColor(1 + 200, 1 + top), QColor(242, 242, 242));
    EXPECT_EQ(first.pixelColor(1 + 200, 1 + bottom), QColor(242, 242, 242));
    EXPECT_EQ(first.pixelColor(1 + 200, 1 + bottom + 1), QColor(Qt::white));
    EXPECT_EQ(first.pixelColor(1 + 200, 1 + top - 1), QColor(Qt::white));

    // Positions are in canvas units, 1024 by 560. On page 8 an empty mask moves the upper box and
    // the rules down by 30 (87 to 117, 199 to 229), and page 15 has its upper box and rules at
    // those same heights even with mask 0x07.
    struct Case {
        int page, mask;
        int upperTop, upperBottom, lowerTop, lowerBottom, rulesTop, rulesBottom;
    } cases[] = {{8, 0x07, 87, 277, 287, 448, 199, 368},
                 {8, 0, 117, 307, 315, 478, 229, 398},
                 {15, 0x07, 117, 307, 317, 477, 229, 398}};
    for (const Case& c : cases) {
        ShowPreviewPage(*f.session, PageNumbered(c.page), c.mask);
        const QImage image = w.grab().toImage();
        // Scales canvas units to the client with whole-number division. At a client height of 840,
        // for example, 87 becomes 130. The box bottoms are exclusive, hence the - 1 after scaling,
        // not before it.
        auto y = [&](int canvas) { return canvas * w.clientHeight / 560; };
        auto x = [&](int canvas) { return canvas * w.clientWidth / 1024; };
        // Drawn through the whole window: one pixel up and left of the client coordinates,
        // which puts them on the same pixels of the window image.
        const QColor grey(180, 180, 180);
        EXPECT_EQ(image.pixelColor(x(300), y(c.upperTop)), grey) << c.page << " upper top";
        EXPECT_EQ(image.pixelColor(x(300), y(c.upperBottom) - 1), grey) << c.page;
        EXPECT_EQ(image.pixelColor(x(300), y(c.lowerTop)), grey) << c.page << " lower top";
        EXPECT_EQ(image.pixelColor(x(300), y(c.lowerBottom) - 1), grey) << c.page;
        EXPECT_EQ(image.pixelColor(x(500), y(c.rulesTop)), grey) << c.page << " rule";
        EXPECT_EQ(image.pixelColor(x(500), y(c.rulesBottom)), grey) << c.page << " rule";
        EXPECT_EQ(image.pixelColor(x(260), y(c.upperTop) + 5), grey) << c.page << " left";
        // Two boxes of four sides make 8, and the divider and the two rules bring it to 11.
        EXPECT_EQ(w.lastFrameLines().size(), 11u);  // two boxes, the divider, two rules
    }
    ShowPreviewPage(*f.session, WizardPage::Download, 0x07);
    // The line list describes the last paint, so the Download page has to be painted before the
    // list can be expected empty.
    w.grab();
    EXPECT_TRUE(w.lastFrameLines().empty());
}

// The white fills that page 8 and "Update" make come before the page's own repaint, which
// draws the version frame and the footer band over them on its first paint.
TEST_P(Painting, PageSwitchPaintsFrameAndBandOverItsFills) {
    // Each step grabs straight after the switch, without Settle(), because an extra paint in
    // between could hide a wrong order of fill and repaint.
    const bool large = GetParam();
    WindowFixture f(large);
    MainWindow& w = f.window();
    ShowPreviewPage(*f.session, WizardPage::Guide1, 0);
    w.grab();
    const QColor band(242, 242, 242);
    // A point inside the footer band of either layout: row 510 of 499 to 558, or row 760 of 749 to
    // 838.
    const QPoint inBand(1 + 200, 1 + (large ? 760 : 510));
    auto y = [&](int canvas) { return canvas * w.clientHeight / 560; };
    auto x = [&](int canvas) { return canvas * w.clientWidth / 1024; };

    // The mask goes in before the switch because it decides where the frame stands: 87, checked
    // below, is the upper box's top for 0x07.
    f.wizard().updateMask.store(0x07);
    f.wizard().GoToPage(WizardPage::VersionCompare);
    QCoreApplication::sendPostedEvents(&w, QEvent::MetaCall);  // no paint in between
    QImage image = w.grab().toImage();
    EXPECT_EQ(image.pixelColor(x(300), y(87)), QColor(180, 180, 180)) << "version frame";
    EXPECT_EQ(image.pixelColor(inBand), band) << "band on page 8";

    QTest::mouseClick(w.updateButton, Qt::LeftButton);
    image = w.grab().toImage();
    EXPECT_EQ(f.wizard().currentPage(), WizardPage::Download);
    EXPECT_EQ(image.pixelColor(inBand), band) << "band after Update";

    // Without a page switch a fill stays on top until the next paint.
    w.FillCanvasArea(Box{380, 500, 650, 532}, QColor(240, 240, 240));
    image = w.grab().toImage();
    EXPECT_EQ(image.pixelColor(x(500), y(510)), QColor(240, 240, 240));
}

TEST_P(Painting, ButtonSkinsAndWindowFrame) {
    WindowFixture f(GetParam());
    MainWindow& w = f.window();
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.pos(), QPoint(0, 0));
    EXPECT_FALSE(w.windowIcon().isNull());
    // The hot spot (5, 0) is that of HandCursor(), so it shows that these buttons carry the custom
    // hand. The link button keeps the plain arrow.
    for (SkinButton* b : {w.nextButton, w.backButton, w.updateButton, w.closeButton})
        EXPECT_EQ(b->cursor().hotSpot(), QPoint(5, 0));
    EXPECT_EQ(w.linkButton->cursor().shape(), Qt::ArrowCursor);
    // Large fonts are one and a half times the normal ones, rounded down: 15 gives 22, 24 gives 36
    // and 20 gives 30.
    EXPECT_EQ(w.nextButton->font().pixelSize(), GetParam() ? 22 : 15);
    EXPECT_EQ(w.Label(C::GuideHeading1)->font().pixelSize(), GetParam() ? 36 : 24);
    EXPECT_EQ(w.Label(C::SweepHeading)->font().pixelSize(), GetParam() ? 30 : 20);
    EXPECT_EQ(w.Label(C::ImportantHeading)->palette().color(QPalette::WindowText),
              QColor(232, 17, 35));
    // 92 frames at 30 ms make one pass of the animation last 2.76 seconds.
    EXPECT_EQ(w.searchAnimation->frameCount(), 92);
    EXPECT_EQ(w.searchAnimation->frameInterval(), 30);
    EXPECT_TRUE(w.saveAsDefault->ticked);
}

TEST_P(Painting, KeysThatSkipOrCloseAreSwallowedAndTheWindowDragsWithinTheScreen) {
    WindowFixture f(GetParam());
    MainWindow& w = f.window();
    ShowPreviewPage(*f.session, WizardPage::Guide1, 0);
    w.nextButton->setFocus(Qt::OtherFocusReason);
    // Enter would take a default button and Escape would close the window: neither does.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        // The keys go to the focused button and to the window itself, as either could act on them.
        QTest::keyClick(w.nextButton, key);
        QTest::keyClick(&w, key);
    }
    QTest::keyClick(&w, Qt::Key_F4, Qt::AltModifier);
    Settle();
    EXPECT_EQ(f.wizard().currentPage(), WizardPage::Guide1);
    EXPECT_TRUE(w.isVisible());
    // Tab reaches the buttons and Space presses the one with the focus, for keyboard users.
    w.nextButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.nextButton, Qt::Key_Tab);
    EXPECT_NE(w.focusWidget(), w.nextButton);
    // Tab has just moved the focus away, so it is put back before Space is tried.
    w.nextButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.nextButton, Qt::Key_Space);
    Settle();
    EXPECT_EQ(f.wizard().currentPage(), WizardPage::Guide2);
    // Key presses must not have asked for a move; from 0, the single request counted below can be
    // put down to the drag.
    EXPECT_EQ(w.systemMoveRequests(), 0);
    // A drag that would leave the screen on the left stops at x = 0.
    QWidget* client = w.client();
    QTest::mousePress(client, Qt::LeftButton, {}, QPoint(100, 100));
    // Built by hand to look like a move in mid-drag: no button caused the event, but the left one
    // is held. From x = 100 to 10 is 90 pixels to the left, which would take a window at 0 to -90.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 100), client->mapToGlobal(QPointF(10, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(client, &move);
    QTest::mouseRelease(client, Qt::LeftButton, {}, QPoint(10, 100));
    EXPECT_EQ(w.pos().x(), 0);
    // The platform's own move is asked first; this platform has none, so the window followed.
    EXPECT_EQ(w.systemMoveRequests(), 1);
    EXPECT_EQ(w.systemMoves(), 0);
}

// Runs the Painting tests once per layout. The generator ends their names in "normal" or "large",
// so a failure names its layout and a filter can pick one.
INSTANTIATE_TEST_SUITE_P(BothLayouts, Painting, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return caseInfo.param ? "large" : "normal"; });

}  // namespace
}  // namespace tarn
