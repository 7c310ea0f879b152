#pragma once

#include <optional>
#include <string>

#include "wizard/wizard_page.h"

namespace tarn {

enum class StatusFamily { Full, SpeakersOnly, WifiOnly };

// Speakers only: no Wi-Fi bit but MCU or DSP; Wi-Fi only: a Wi-Fi bit and neither MCU nor DSP;
// everything else, a mask of 0 included, is the full family.
StatusFamily StatusFamilyOf(int updateMask);

// The USB engine's verification flags as they stand.
struct VerificationFlags {
    int statusEvent = 0;
    int mcuVerified = 1;
    int dspVerified = 1;
    int slaveMcuOk = 1;
    int slaveDspOk = 1;
};

struct StatusListModel {
    std::string text;            // five lines
    int currentLine = 0;         // lines 0 to currentLine are accent blue, the rest step gray
    int checkMarks = 0;          // the first n check marks are shown
    int indentedLines = 0;       // the first n lines are indented (340 twips)
    bool hideProgress = false;   // hide the bar and its percentage text
    bool tallFirstLine = false;  // large layout: line 0 is 800 twips instead of 750
};

inline constexpr int kStatusLineTwips = 750;
inline constexpr int kStatusTallFirstLineTwips = 800;
inline constexpr int kStatusIndentTwips = 340;

// The status list of pages 9 to 14; nothing on other pages (the list stays as it was).
std::optional<StatusListModel> StatusList(WizardPage page, int updateMask,
                                          const VerificationFlags& flags, bool largeLayout = false);

}  // namespace tarn
