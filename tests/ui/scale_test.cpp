// With QT_SCALE_FACTOR=2 the window's pictures are drawn at the device pixels, not scaled up:
// a screenshot of the window holds, where a picture stands, the picture drawn at twice its
// size (a scaled bitmap would show blurred or doubled pixels there).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <cstdlib>

#include "resources/resource_ids.h"
#include "tests/ui/ui_fixture.h"
#include "ui/resources.h"

namespace tarn {
namespace {

// Share of pixels whose channels differ by more than `slack`.
double Differing(const QImage& a, const QImage& b, int slack) {
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > slack || std::abs(qGreen(p) - qGreen(q)) > slack ||
                std::abs(qBlue(p) - qBlue(q)) > slack)
                ++differing;
        }
    return static_cast<double>(differing) / (a.width() * a.height());
}

TEST(DoubleScale, PicturesAreDrawnAtTheDevicePixels) {
    ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0);
    WindowFixture f(false);
    ShowPreviewPage(*f.session, WizardPage::Guide1, 0);
    QLabel* guide = f.Find<QLabel>(C::GuidePicture);
    ASSERT_NE(guide, nullptr);
    EXPECT_DOUBLE_EQ(guide->pixmap().devicePixelRatio(), 2.0);
    EXPECT_EQ(guide->size(), QSize(300, 228)) << "the layout keeps its logical size";

    const QImage shot = f.window().grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.width(), 2 * f.window().width());
    const QPoint corner = guide->mapTo(&f.window(), QPoint(0, 0)) * 2;
    const QImage seen = shot.copy(QRect(corner, QSize(600, 456)));
    // The picture drawn at the device size, over the window's white.
    QImage drawn = PictureAt(kGuidePictureIds[1], 300, 228).toImage();
    ASSERT_EQ(drawn.size(), QSize(600, 456));
    drawn.setDevicePixelRatio(1.0);
    QImage sharp(drawn.size(), QImage::Format_RGB32);
    sharp.fill(Qt::white);
    QPainter(&sharp).drawImage(QPoint(0, 0), drawn);
    EXPECT_LT(Differing(seen, sharp, 24), 0.01) << "the screenshot shows the sharp picture";
}

// A 1920 x 1080 screen at scale 2 is 960 x 540 for the window, which is larger: it opens with
// its close button on the screen, right edge at the screen's edge and top row shown.
TEST(DoubleScale, TheWindowOpensWithItsCloseButtonOnTheScreen) {
    Config config;
    PreviewSubsystems subsystems;
    WindowOptions options;
    options.screenWidth = 960;
    options.screenHeight = 540;
    WindowWiring session(config, subsystems, Clock::Real(), options, 0, WindowRunHooks{});
    session.Open();
    Settle();
    const QRect screen(0, 0, 960, 540);
    MainWindow& w = session.window;
    EXPECT_EQ(w.frameGeometry().right(), screen.right());
    EXPECT_EQ(w.frameGeometry().top(), 0);
    const QRect close(w.closeButton->mapToGlobal(QPoint(0, 0)), w.closeButton->size());
    EXPECT_TRUE(screen.contains(close)) << close.x() << "," << close.y();
}

}  // namespace
}  // namespace tarn

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    tarn::RegisterBundledFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
