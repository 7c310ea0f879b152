/*
 * Checks the arithmetic behind the window's look with plain numbers, without a fixture or a
 * window: scaling of rectangles and type, placement on the screen, the progress bar's rows and
 * fill, and the geometry and text format of alerts. The tests share no state and can run in any
 * order. Most expected values come in pairs for the normal and the large layout, which are 1.5
 * times apart before rounding.
 */
#include <gtest/gtest.h>

#include "ui/alert_layout.h"
#include "ui/design_canvas.h"

namespace tarn {
namespace {

// Canvas coordinates refer to a client of 1024 x 560 and are cut to whole pixels: 513 on a height
// of 840 is 513 * 840 / 560 = 769.5 and gives 769. Percent takes parts of the actual client: 95 of
// 1024 is 972.8 and gives 972. A width of 0 gives an empty box.
TEST(DesignRect, MapsCanvasAndPercentOnBothLayouts) {
    struct Case {
        Box canvas;
        RectMode mode;
        int width, height;
        Box pixels;
    } cases[] = {
        {{852, 513, 1006, 546}, RectMode::Canvas, 1024, 560, {852, 513, 1006, 546}},
        {{852, 513, 1006, 546}, RectMode::Canvas, 1536, 840, {1278, 769, 1509, 819}},
        {{95, 1, 100, 6}, RectMode::Percent, 1024, 560, {972, 5, 1024, 33}},
        {{95, 1, 100, 6}, RectMode::Percent, 1536, 840, {1459, 8, 1536, 50}},
        {{10, 20, 30, 40}, RectMode::Canvas, 0, 560, {0, 0, 0, 0}},  // client not measured
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesignRect(c.canvas, c.width, c.height, c.mode), c.pixels)
            << c.canvas.x1 << "," << c.canvas.y1 << " on " << c.width;
}

TEST(DesignCanvas, LargeScreenStartsAbove1920) {
    EXPECT_FALSE(IsLargeScreen(1920));
    EXPECT_TRUE(IsLargeScreen(1921));
}

TEST(DesignCanvas, TypeScaleByDpiAndLayout) {
    EXPECT_DOUBLE_EQ(TypeScale(96, false), 1.0);
    EXPECT_DOUBLE_EQ(TypeScale(96, true), 1.5);
    // A higher resolution lowers the factor, 96 / 120 = 0.8, so type keeps its size in pixels and
    // still fits the fixed layout.
    EXPECT_DOUBLE_EQ(TypeScale(120, false), 0.8);
    EXPECT_EQ(ScaledTwips(750, 1.5), 1125);
    EXPECT_EQ(ScaledTwips(300, 1.5), 450);  // the large alert headline: 22.5 points
    EXPECT_DOUBLE_EQ(TwipsToPixels(750, 96), 50.0);
    // MulDiv rounds to the nearest whole number, 14.67 to 15, and takes halves away from zero, so
    // -1.5 becomes -2.
    EXPECT_EQ(MulDiv(11, 96, 72), 15);
    EXPECT_EQ(MulDiv(17, 96, 72), 23);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
}

TEST(DesignCanvas, WindowStaysOnTheScreen) {
    EXPECT_EQ(KeepOnScreen({-40, 10}, 1026, 562, 1920, 1080), (Point{0, 10}));
    // The right edge would be at 400 + 1026 = 1426, so the window moves left to 1366 - 1026 = 340.
    EXPECT_EQ(KeepOnScreen({400, 0}, 1026, 562, 1366, 768), (Point{340, 0}));
    EXPECT_EQ(KeepOnScreen({0, 700}, 1026, 562, 1366, 768), (Point{0, 206}));
    // Larger than the screen: the right edge ends on the screen's edge.
    EXPECT_EQ(KeepOnScreen({0, 0}, 1026, 562, 800, 600), (Point{-226, 0}));
    // Taller too (1920 x 1080 at scale 2): the top row with the close button stays reachable.
    EXPECT_EQ(KeepOnScreen({0, 0}, 1028, 564, 960, 540), (Point{-68, 0}));
    // The two directions differ when the window does not fit: across, the right edge wins and x is
    // 960 - 1028 = -68; down, the top wins and y is 0, not 540 - 564 = -24.
    EXPECT_EQ(KeepOnScreen({0, 90}, 1028, 564, 960, 540), (Point{-68, 0}));
}

TEST(CheckButton, BoxPosition) {
    // The box is centred in the button's height, with half pixels dropped: (38 - 21) / 2 = 8.5
    // gives 8.
    EXPECT_EQ(CheckBoxPlaceFor(38, false).offset, 8);
    EXPECT_EQ(CheckBoxPlaceFor(38, false).size, 21);
    EXPECT_EQ(CheckBoxPlaceFor(57, true).offset, 12);
    EXPECT_EQ(CheckBoxPlaceFor(57, true).size, 33);
}

TEST(ProgressBar, RowGradientOfAFivePixelBar) {
    const auto rows = ProgressRowColours(5, Rgb{0, 120, 215});
    // There is one extra row above and one below the bar, so visible row y is found at index y +
    // 1.
    ASSERT_EQ(rows.size(), 7u);  // rows -1 to 5
    const Rgb visible[5] = {
        {5, 125, 220}, {10, 130, 225}, {15, 135, 230}, {30, 150, 245}, {25, 145, 240}};
    for (int y = 0; y < 5; ++y) EXPECT_EQ(rows[y + 1], visible[y]) << "row " << y;
}

TEST(ProgressBar, FillEndsByPosition) {
    // Position 0 lies below the minimum of 1 and leaves the bar empty.
    EXPECT_EQ(ProgressFillEnd(0, 1, 1000, 339), 0);
    EXPECT_GT(ProgressFillEnd(1000, 1, 1000, 339), 339);  // reaches past the right edge
    EXPECT_EQ(ProgressFillEnd(500, 1, 1000, 339), 170);
}

TEST(AlertLayout, RectanglesByFamilyAndScreen) {
    const Box normal{0, 0, 1026, 562};
    const Box large{0, 0, 1538, 842};
    const AlertGeometry tall = AlertGeometryFor(AlertFamily::Tall, false, false, normal);
    // The edges are the window's less the distances: 1026 - 314 = 712 and 562 - 172 = 390.
    EXPECT_EQ(tall.window, (Box{350, 142, 712, 390}));
    EXPECT_EQ(tall.window.width(), 362);
    EXPECT_EQ(tall.window.height(), 248);
    EXPECT_FALSE(tall.list.has_value());
    const AlertGeometry tallLarge = AlertGeometryFor(AlertFamily::Tall, true, false, large);
    EXPECT_EQ(tallLarge.window.width(), 542);
    EXPECT_EQ(tallLarge.window.height(), 371);
    EXPECT_EQ(tallLarge.ok, (Box{276, 285, 504, 333}));
    const AlertGeometry shortOne = AlertGeometryFor(AlertFamily::Short, false, false, normal);
    EXPECT_EQ(shortOne.window.height(), 186);
    EXPECT_EQ(shortOne.message, (Box{20, 24, 360, 128}));
    // The third argument asks for room for the speaker list; the message then ends at 110, just
    // above the list's top at 113.
    const AlertGeometry choice = AlertGeometryFor(AlertFamily::Short, true, true, large);
    EXPECT_EQ(choice.window.height(), 278);
    EXPECT_EQ(choice.message, (Box{33, 36, 525, 110}));  // down to the list, see alert_layout
    EXPECT_EQ(*choice.list, (Box{36, 113, 480, 158}));
    // Placed from wherever the main window stands.
    const AlertGeometry moved =
        AlertGeometryFor(AlertFamily::Short, false, false, Box{100, 50, 1126, 612});
    // Everything moves with the main window: the short alert's left and top, 350 and 182, become
    // 450 and 232.
    EXPECT_EQ(moved.window, (Box{450, 232, 812, 418}));
}

TEST(AlertLayout, MessageSizesAndLineHeights) {
    struct Case {
        int kind;
        bool large;
        int body;
        bool bold;
        std::vector<int> lines;
    } cases[] = {
        {1, false, 225, true, {300, 340, 340, 300, 300, 300}},
        {4, true, 225, true, {300, 340, 340, 300, 300, 300}},
        {9, false, 195, false, {300, 380, 0, 0, 0, 0}},
        {9, true, 195, false, {300, 340, 0, 0, 0, 0}},
        {7, false, 225, false, {300, 340, 0, 0, 0, 0}},
        {3, false, 195, false, {300, 340, 0, 0, 0, 0}},
        {8, false, 225, false, {300, 380, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Asks for the heights of six lines, and the vector must have exactly that length.
        const AlertMessageFormat f =
            AlertMessageFormatFor(static_cast<AlertKind>(c.kind), c.large, 6);
        // Sizes come back unscaled in both layouts. The large flag still matters for line heights:
        // kind 9 has 380 for its second line in the normal layout and 340 in the large one.
        EXPECT_EQ(f.headlineTwips, 300);
        EXPECT_EQ(f.bodyTwips, c.body) << "kind " << c.kind;
        EXPECT_EQ(f.secondLineBold, c.bold) << "kind " << c.kind;
        EXPECT_EQ(f.lineTwips, c.lines) << "kind " << c.kind;
    }
    EXPECT_EQ(AlertFontPixels(false), 15);
    EXPECT_EQ(AlertFontPixels(true), 23);
}

}  // namespace
}  // namespace tarn
