#include "wizard/page_content.h"

#include <algorithm>

namespace tarn {
namespace {

const char* const kGuideHeadings[] = {
    "",
    "Connect slave and master speakers",
    "Connect USB cable from speaker to PC",
    "Power on speaker",
    "1. Switch to Wi-Fi source\n2. Make sure Wi-Fi indicator is solid white",
    "Make sure you are connected to the Internet",
};

constexpr char kNetworkHint[] =
    "1. Make sure computer and speaker are in the same network\n2. Turn on  network discovery "
    "and file sharing for all networks";
constexpr char kAnotherSpeaker[] = "Update another speaker";

PageButton Shown(std::string label = "") {
    return PageButton{true, std::move(label)};
}

}  // namespace

bool IsWizardPage(int page) {
    return (page >= 0 && page <= 15) || page == kPageSweep;
}

std::string PageTag(int page) {
    static const char* const kTags[] = {
        "  ->Page_guide_0",       " ->Page_guide_1",      " ->Page_guide_2",
        " ->Page_guide_3",        " ->Page_guide_4",      " ->Page_guide_5",
        " ->Page_guide_6",        " ->Page_read_json",    " ->Page_version_compare",
        " ->Page_download",       " ->Page_wifi_upgrade", " ->Page_wifi_reboot",
        " ->Page_master_upgrade", " ->Page_left_upgrade", " ->Page_upgrade_complete",
        " ->Page_upgrade_over",
    };
    if (page >= 0 && page <= 15) return kTags[page];
    if (page == kPageSweep) return " ->Page_IPSearch";
    return "";
}

PageContent PageContentFor(int page, int updateMask, bool largeLayout) {
    PageContent c;
    c.page = page;
    c.stepStrip = page >= 1 && page <= 15;
    if (page >= 0 && page <= 6) {
        c.guidePicture = page;
        c.close = Shown();
        if (page <= 5) c.next = Shown("Next");
        if (page >= 1) c.back = Shown("Back");
        if (page <= 5) c.heading = kGuideHeadings[page];
    }
    switch (page) {
        case 0:
            c.languagePicker = true;
            c.saveAsDefault = true;
            break;
        case 6:
            c.busyAnimation = true;
            c.heading = "Searching speaker...";
            c.texts = {kNetworkHint};
            break;
        case 7:
            c.busyAnimation = true;
            c.heading = "Checking firmware...";
            c.close = Shown();
            break;
        case 8:
            c.versionTable = true;
            c.regionPicker = true;
            c.close = Shown();
            c.link = Shown();
            if ((updateMask & 0x1F) != 0) {
                c.heading = "New updates found";
                c.update = Shown("Update");
                c.next = Shown(kAnotherSpeaker);
            } else {
                c.heading = "Already up to date";
                c.next = Shown("Finish");
                c.back = Shown(kAnotherSpeaker);
            }
            break;
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
            c.statusList = true;
            c.progressBar = page != 14;
            c.percentText = page != 14;
            c.texts = {largeLayout ? kTopPanelNoteLarge : kTopPanelNote, kImportantHeading,
                       kUpdateNote};
            break;
        case 15:
            c.heading = "Update completed!";
            c.versionTable = true;
            c.next = Shown("Finish");
            c.back = Shown(kAnotherSpeaker);
            c.close = Shown();
            break;
        case kPageSweep:
            c.heading = kSweepHeading;
            c.texts = {kSweepCounterInitial, kImportantHeading, kSweepNote};
            c.progressBar = true;
            break;
        default:
            break;
    }
    return c;
}

int StepStripIndex(int page) {
    if (page >= 1 && page <= 8) return (page - 1) / 2;
    if (page >= 9 && page <= 14) return 4;
    if (page == 15) return 5;
    return 0;
}

std::string PercentText(int perMille, std::optional<int> cap) {
    int percent = perMille / 10;
    if (cap) percent = std::min(percent, *cap);
    return std::to_string(percent) + "%";
}

std::optional<int> PercentCapOfPage(int page) {
    if (page == 9 || page == 10) return 100;
    if (page == 13) return 99;
    return std::nullopt;
}

std::string SweepCounterText(int sweepProgress) {
    return "Scanning IP: " + std::to_string(sweepProgress) + " of 256";
}

std::string SpeakerTitle(const std::string& speakerName) {
    return "Updating \"" + speakerName + "\" ";
}

std::string VersionNamesColumn(const std::string& speakerName) {
    return speakerName + "\nMCU\nDSP\nWi-Fi";
}

}  // namespace tarn
