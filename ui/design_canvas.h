#pragma once

#include <array>
#include <vector>

namespace tarn {

// A rectangle (x1, y1)-(x2, y2), right and bottom exclusive, on the design canvas or in pixels.
struct Box {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    int width() const { return x2 - x1; }
    int height() const { return y2 - y1; }
    bool operator==(const Box&) const = default;
};

inline constexpr int kCanvasWidth = 1024;
inline constexpr int kCanvasHeight = 560;
// Client areas of the two layouts; the window adds a one-pixel border on every side.
inline constexpr int kClientWidth = 1024;
inline constexpr int kClientHeight = 560;
inline constexpr int kLargeClientWidth = 1536;
inline constexpr int kLargeClientHeight = 840;

// Screens wider than this get the large layout.
inline constexpr int kLargeScreenAbove = 1920;
inline bool IsLargeScreen(int screenWidth) {
    return screenWidth > kLargeScreenAbove;
}

enum class RectMode { Canvas, Percent };

// Canvas units (or percent) to client pixels, truncating; empty while the client is unknown.
Box DesignRect(const Box& canvas, int clientWidth, int clientHeight,
               RectMode mode = RectMode::Canvas);

// Windows' MulDiv: a * b / c rounded to the nearest, halves away from zero.
int MulDiv(int a, int b, int c);

// Type scale of the rich-text sizes: k = MulDiv(L, 400, trunc(dpi * 100 / 24)), L = 150 on the
// large layout and 100 otherwise; s = k / 100 (1.0 at 96 dpi, 1.5 large, 0.8 at 120 dpi).
double TypeScale(int dpiY, bool large);
// A size in twips times the scale, truncated.
int ScaledTwips(int twips, double scale);
// Twips (already scaled) to pixels at `dpi`.
double TwipsToPixels(int scaledTwips, int dpi);

// The window may be dragged but never leaves the primary screen.
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};
Point KeepOnScreen(Point proposed, int width, int height, int screenWidth, int screenHeight);

// Where the check button draws its box: the offset of the box's top-left corner in the item and
// the size copied from the bitmap.
struct CheckBoxPlace {
    int offset;
    int size;
};
CheckBoxPlace CheckBoxPlaceFor(int itemHeight, bool largeScreen);

// The progress bar's row colours: index 0 is row -1 (outside), the last is row H (outside).
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb&) const = default;
};
std::vector<Rgb> ProgressRowColours(int height, Rgb bar);
// The column where the filled part ends (exclusive), from -1.
int ProgressFillEnd(int pos, int lower, int upper, int width);

}  // namespace tarn
