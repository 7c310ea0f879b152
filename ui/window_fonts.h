#pragma once

#include <QFont>

namespace tarn {

// A font of the given face, weight (100 to 900) and character height in pixels.
QFont MakeFont(const char* face, int weight, int pixelHeight);

// The six fonts of the main window, by layout.
struct WindowFonts {
    QFont heading;    // guide headings, result heading, update title
    QFont recover;    // sweep heading
    QFont text;       // buttons, language picker, window title, search and check texts
    QFont small;      // percentage, "Important", sweep texts, top-panel note, step strip
    QFont smallBold;  // version columns
    QFont picker;     // region picker
};

WindowFonts MakeWindowFonts(bool large);

}  // namespace tarn
