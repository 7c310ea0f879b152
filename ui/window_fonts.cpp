/*
 * Builds the main window's fonts in a larger or smaller set chosen by one flag, with the region
 * picker at 17 pixels in both.
 */
#include "ui/window_fonts.h"

namespace tarn {

QFont MakeFont(const char* face, int weight, int pixelHeight) {
    QFont font(QString::fromLatin1(face));
    font.setPixelSize(pixelHeight);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(false);
    font.setStrikeOut(false);
    return font;
}

WindowFonts MakeWindowFonts(bool large) {
    // Filled by position, so the entries must keep the order of the struct's fields.
    return WindowFonts{
        MakeFont("Segoe UI Semilight", 400, large ? 36 : 24),
        MakeFont("Segoe UI", 400, large ? 30 : 20),
        MakeFont("Segoe UI", 400, large ? 22 : 15),
        MakeFont("Segoe UI", 400, large ? 19 : 13),
        MakeFont("Segoe UI", 700, large ? 19 : 13),
        MakeFont("Segoe UI", 500, 17),
    };
}

}  // namespace tarn
