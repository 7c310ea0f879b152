#pragma once

#include <optional>
#include <vector>

#include "ui/design_canvas.h"
#include "wizard/alerts.h"

namespace tarn {

// Where the alert dialog and its controls stand, in pixels: the window on the screen (from the
// main window's outer rectangle), everything else in the dialog's own coordinates.
struct AlertGeometry {
    Box window;
    int paintWidth = 0;
    int paintHeight = 0;
    Box ok;
    Box cancel;
    Box message;
    std::optional<Box> list;  // the speaker list, short family only
};

AlertGeometry AlertGeometryFor(AlertFamily family, bool largeScreen, bool speakerChoice,
                               const Box& mainWindow);

// The message's character sizes and exact line heights, in twips before the type scale.
struct AlertMessageFormat {
    int headlineTwips = 300;
    int bodyTwips = 225;
    bool secondLineBold = false;
    // Exact height of each line; 0 keeps single spacing.
    std::vector<int> lineTwips;
};

AlertMessageFormat AlertMessageFormatFor(AlertKind kind, bool largeScreen, int lineCount);

// Pixel height of the dialog's fonts: 11 points (17 on a large screen) at 96 dpi.
int AlertFontPixels(bool largeScreen);

}  // namespace tarn
