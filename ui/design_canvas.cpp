#include "ui/design_canvas.h"

#include <algorithm>
#include <cstdint>

namespace tarn {

Box DesignRect(const Box& canvas, int clientWidth, int clientHeight, RectMode mode) {
    if (clientWidth == 0) return Box{};
    const int across = mode == RectMode::Canvas ? kCanvasWidth : 100;
    const int down = mode == RectMode::Canvas ? kCanvasHeight : 100;
    // Multiplying comes first, since 852 / 1024 alone would be 0; at 1536 wide, 852 becomes 1278.
    return Box{canvas.x1 * clientWidth / across, canvas.y1 * clientHeight / down,
               canvas.x2 * clientWidth / across, canvas.y2 * clientHeight / down};
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    // Half the divisor is added to magnitudes and the sign put back afterwards, so -5 * 1 / 2
    // gives -3.
    const std::int64_t magnitude = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

double TypeScale(int dpiY, bool large) {
    const int base = large ? 150 : 100;
    const int k = MulDiv(base, 400, dpiY * 100 / 24);
    return k / 100.0;
}

int ScaledTwips(int twips, double scale) {
    return static_cast<int>(twips * scale);
}

double TwipsToPixels(int scaledTwips, int dpi) {
    return scaledTwips * dpi / 1440.0;
}

Point KeepOnScreen(Point p, int width, int height, int screenWidth, int screenHeight) {
    if (p.x < 0) p.x = 0;
    if (p.x + width > screenWidth) p.x = screenWidth - width;
    if (p.y < 0) p.y = 0;
    if (p.y + height > screenHeight) p.y = screenHeight - height;
    // A window taller than the screen keeps its top row, with the close button, reachable.
    if (p.y < 0) p.y = 0;
    return p;
}

CheckBoxPlace CheckBoxPlaceFor(int itemHeight, bool largeScreen) {
    if (!largeScreen) return {(itemHeight - 21) / 2, 21};
    return {(itemHeight - 32) / 2, 33};
}

std::vector<Rgb> ProgressRowColours(int height, Rgb bar) {
    // Rows -1 to height, grown by one on each side; the top half lightens, the rest darkens.
    std::vector<Rgb> rows(height + 2);
    const int d = height + 2;
    const int p = d % 2;
    const int half = d / 2;
    Rgb c = bar;
    auto row = [&](int y) -> Rgb* {
        const int index = y + 1;
        return index >= 0 && index < static_cast<int>(rows.size()) ? &rows[index] : nullptr;
    };
    for (int y = -1; y <= p + half; ++y) {
        if (Rgb* r = row(y)) *r = c;
        c = {std::min(c.r + 5, 255), std::min(c.g + 5, 255), std::min(c.b + 5, 255)};
    }
    // Starts inside the first pass's range and overwrites it: at height 5, row 3 goes from bar +
    // 20 to bar + 30, then each row loses 5. The final y lies past the vector, and row() drops it.
    for (int y = (height + 1 - 1) / 2 + p; y <= height + 1; ++y) {
        if (Rgb* r = row(y)) *r = c;
        c = {std::max(c.r - 5, 0), std::max(c.g - 5, 0), std::max(c.b - 5, 0)};
    }
    return rows;
}

int ProgressFillEnd(int pos, int lower, int upper, int width) {
    if (upper == lower) return -1;
    // The two outside columns count too, hence width + 2: halfway over width 339 is 170.5, cut to
    // 170.
    return static_cast<int>(static_cast<double>(pos) * (width + 2) / (upper - lower));
}

}  // namespace tarn
