#pragma once

#include <optional>
#include <string>
#include <vector>

#include "wizard/wizard_page.h"

namespace tarn {

// What ShowPage appends to the page trail, or nothing for a value that is not a page.
std::string PageTag(WizardPage page);

inline constexpr char kWindowTitle[] = "Firmware Update Tool";
inline constexpr char kUpdateNote[] =
    "Do not disconnect your speaker during update! \nThe update process may take up to 30 "
    "minutes\nPop noises may occur during update";
inline constexpr char kSweepNote[] =
    "Do not disconnect your speaker during update!\nThis process may take up to 5 minutes";
inline constexpr char kSweepHeading[] = "Attempting to recover speakers";
inline constexpr char kImportantHeading[] = "Important";
// The blanks leave room for the two top-panel symbols, which differ in size per layout.
inline constexpr char kTopPanelNote[] =
    "During this process, the top panel will alternate between          and   ";
inline constexpr char kTopPanelNoteLarge[] =
    "During this process,the top panel will alternate between              and   ";
inline constexpr char kSaveAsDefaultLabel[] = "Save as default";
// Shown (with an OK button only) when the window's font cannot be loaded; start-up goes on.
inline constexpr char kFontLoadFailedMessage[] = "\u5b57\u4f53\u52a0\u8f7d\u5931\u8d25";

struct PageButton {
    bool visible = false;
    std::string label;  // empty where the button shows a picture
};

// The controls a page shows and their texts, for every front end alike.
struct PageContent {
    WizardPage page = WizardPage::Guide0;
    std::string heading;             // guide heading, page-8/15 heading, or the search/check text
    std::vector<std::string> texts;  // further texts, top to bottom
    PageButton next, back, update, close, link;
    int guidePicture = -1;  // guide picture of pages 0 to 6, else -1
    bool busyAnimation = false;
    bool languagePicker = false;  // shown disabled
    bool saveAsDefault = false;
    bool regionPicker = false;
    int regionPickerEntry = -1;  // the entry the region picker shows (pickerIndex), -1 none
    bool versionTable = false;
    bool statusList = false;   // with the speaker title, the note and "Important"
    bool progressBar = false;  // the bar shows; the percentage text too unless noted below
    bool percentText = false;
    bool stepStrip = false;
};

// `updateMask` decides page 8's heading and buttons.
PageContent PageContentFor(WizardPage page, int updateMask, bool largeLayout = false);

// Step strip: its text and the step index (0 to 5) whose digit, at character 4 * index, is
// highlighted.
inline constexpr char kStepStripText[] = "1   2   3   4   5   6";
int StepStripIndex(WizardPage page);

// A progress in per mille as "N%", N = perMille / 10, at most `cap` when one is given.
std::string PercentText(int perMille, std::optional<int> cap = std::nullopt);

// The cap of the percentage text on the update pages: 100 while downloading and during the Wi-Fi
// update, 99 while the slave is programmed, none elsewhere.
std::optional<int> PercentCapOfPage(WizardPage page);

// The sweep counter of page 20 ("Scanning IP: 128 of 256").
std::string SweepCounterText(int sweepProgress);
inline constexpr char kSweepCounterInitial[] = "Scanning IP: 0 of 255";

// Title of the update pages and the names column of the version table.
std::string SpeakerTitle(const std::string& speakerName);
std::string VersionNamesColumn(const std::string& speakerName);

}  // namespace tarn
