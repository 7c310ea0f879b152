// With QT_SCALE_FACTOR=1.5 a one-pixel line of the design covers one and a half device pixels.
// The window's border, the version table's frame and the drop-down field's border must each
// still show in a screenshot, along their whole length.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "tests/ui/ui_fixture.h"
#include "ui/resources.h"

namespace tarn {
namespace {

constexpr double kScale = 1.5;

// Whether the device pixels around a point of the design (in `widget`'s coordinates) hold
// `colour`: a line that vanished leaves only its neighbours' colours there.
bool ShowsColourNear(const QImage& shot, const QWidget& window, const QWidget& widget,
                     QPoint logical, const QColor& colour) {
    const QPoint at = widget.mapTo(&window, logical);
    const int cx = static_cast<int>(at.x() * kScale);
    const int cy = static_cast<int>(at.y() * kScale);
    for (int y = cy - 1; y <= cy + 2; ++y)
        for (int x = cx - 1; x <= cx + 2; ++x) {
            if (!shot.rect().contains(x, y)) continue;
            const QColor seen = shot.pixelColor(x, y);
            if (std::abs(seen.red() - colour.red()) <= 8 &&
                std::abs(seen.green() - colour.green()) <= 8 &&
                std::abs(seen.blue() - colour.blue()) <= 8)
                return true;
        }
    return false;
}

// Points along the four edges of `rect`, a few per edge.
std::vector<QPoint> AlongTheEdges(const QRect& rect) {
    std::vector<QPoint> points;
    for (int i = 1; i <= 3; ++i) {
        const int x = rect.left() + rect.width() * i / 4;
        const int y = rect.top() + rect.height() * i / 4;
        points.insert(points.end(), {QPoint(x, rect.top()), QPoint(x, rect.bottom()),
                                     QPoint(rect.left(), y), QPoint(rect.right(), y)});
    }
    return points;
}

TEST(FractionalScale, OnePixelLinesStayVisible) {
    ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), kScale);
    WindowFixture f(false);
    MainWindow& w = f.window();
    for (const WizardPage page : {WizardPage::VersionCompare, WizardPage::UpgradeOver}) {
        SCOPED_TRACE(static_cast<int>(page));
        ShowPreviewPage(*f.session, page, 0x07);
        const QImage shot = w.grab().toImage();
        for (const QPoint& p : AlongTheEdges(w.rect()))
            EXPECT_TRUE(ShowsColourNear(shot, w, w, p, QColor(100, 100, 100)))
                << "window border at " << p.x() << "," << p.y();
        QWidget* client = w.findChild<QWidget*>(QStringLiteral("client"));
        ASSERT_NE(client, nullptr);
        ASSERT_FALSE(w.lastFrameLines().empty());
        for (const QLine& line : w.lastFrameLines())
            EXPECT_TRUE(ShowsColourNear(shot, w, *client, line.center(), QColor(180, 180, 180)))
                << "frame line through " << line.center().x() << "," << line.center().y();
        if (page != WizardPage::VersionCompare) continue;
        for (const QPoint& p : AlongTheEdges(w.regionPicker->rect()))
            EXPECT_TRUE(ShowsColourNear(shot, w, *w.regionPicker, p, QColor(122, 122, 122)))
                << "picker border at " << p.x() << "," << p.y();
    }
}

}  // namespace
}  // namespace tarn

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "1.5", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    tarn::RegisterBundledFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
