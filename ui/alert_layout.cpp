#include "ui/alert_layout.h"

namespace tarn {

AlertGeometry AlertGeometryFor(AlertFamily family, bool large, bool speakerChoice, const Box& w) {
    AlertGeometry g;
    if (family == AlertFamily::Tall) {
        if (!large) {
            g.window = {w.x1 + 350, w.y1 + 142, w.x2 - 314, w.y2 - 172};
            g.paintWidth = 360;
            g.paintHeight = 246;
            g.ok = {184, 190, 338, 222};
            g.cancel = {24, 190, 180, 222};
            g.message = {22, 24, 358, 190};
        } else {
            g.window = {w.x1 + 525, w.y1 + 213, w.x2 - 471, w.y2 - 258};
            g.paintWidth = 540;
            g.paintHeight = 369;
            g.ok = {276, 285, 504, 333};
            g.cancel = {36, 285, 270, 333};
            g.message = {33, 36, 538, 285};
        }
        return g;
    }
    if (!large) {
        g.window = {w.x1 + 350, w.y1 + 182, w.x2 - 314, w.y2 - 194};
        g.paintWidth = 360;
        g.paintHeight = 184;
        g.ok = {184, 128, 338, 160};
        g.cancel = {24, 128, 180, 160};
        g.message = speakerChoice ? Box{22, 24, 350, 72} : Box{20, 24, 360, 128};
        g.list = Box{24, 75, 320, 107};
    } else {
        g.window = {w.x1 + 525, w.y1 + 273, w.x2 - 471, w.y2 - 291};
        g.paintWidth = 540;
        g.paintHeight = 276;
        g.ok = {276, 192, 504, 240};
        g.cancel = {36, 192, 270, 240};
        // The speaker choice's second line is 38 pixels high here and its letters reach below
        // y 100; the message runs on to just above the list (at 113) so that they are not cut.
        g.message = speakerChoice ? Box{33, 36, 525, 110} : Box{30, 36, 538, 192};
        g.list = Box{36, 113, 480, 158};
    }
    return g;
}

AlertMessageFormat AlertMessageFormatFor(AlertKind kind, bool large, int lineCount) {
    using K = AlertKind;
    AlertMessageFormat f;
    // The long texts with the support address or the cabling advice take a smaller body.
    const bool smallBody = kind == K::LeftSpeakerDisconnected || kind == K::UnableToReachServer ||
                           kind == K::DataTransmissionFail || kind == K::SpeakerConnectionLost ||
                           kind == K::UpdateToolAvailable;
    f.bodyTwips = smallBody ? 195 : 225;
    // The two "Please make sure:" lists.
    const bool checklist = kind == K::UnFindSpeaker || kind == K::UnFindSpeakerInNetwork;
    f.secondLineBold = checklist;
    f.lineTwips.assign(lineCount > 0 ? lineCount : 0, 0);
    auto set = [&](int line, int twips) {
        if (line < lineCount) f.lineTwips[line] = twips;
    };
    if (checklist) {
        set(0, 300);
        set(1, 340);
        set(2, 340);
        for (int line = 3; line < lineCount; ++line) set(line, 300);
    } else {
        set(0, 300);
        set(1, large ? 340 : 380);
        if (kind == K::LeftSpeakerDisconnected || kind == K::RegionConflict ||
            kind == K::WiFiConnectionLost)
            set(1, 340);
    }
    return f;
}

int AlertFontPixels(bool large) {
    return MulDiv(large ? 17 : 11, 96, 72);
}

}  // namespace tarn
