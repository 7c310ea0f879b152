/*
 * Decides what each wizard page shows, as plain data that a front end can draw without rules of
 * its own. PageContentFor builds the static part of a page from its number, the update mask and
 * the layout size; the smaller functions supply the texts and indices that change while a page is
 * up. Nothing here keeps state, so the same arguments give the same content.
 */
#include "wizard/page_content.h"

#include <algorithm>

#include "catalogue/update_mask.h"

namespace tarn {
namespace {

// Indexed by page number for Guide0 to Guide5, so the order must follow the pages. Guide0 has no
// heading, and Guide6 sets its own in PageContentFor.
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

// Buttons a page does not set through this keep PageButton's default and stay hidden.
PageButton Shown(std::string label = "") {
    return PageButton{true, std::move(label)};
}

}  // namespace

std::string PageTag(WizardPage page) {
    using P = WizardPage;
    switch (page) {
        case P::Guide0:
            return "  ->Page_guide_0";
        case P::Guide1:
            return " ->Page_guide_1";
        case P::Guide2:
            return " ->Page_guide_2";
        case P::Guide3:
            return " ->Page_guide_3";
        case P::Guide4:
            return " ->Page_guide_4";
        case P::Guide5:
            return " ->Page_guide_5";
        case P::Guide6:
            return " ->Page_guide_6";
        case P::ReadJson:
            return " ->Page_read_json";
        case P::VersionCompare:
            return " ->Page_version_compare";
        case P::Download:
            return " ->Page_download";
        case P::WifiUpgrade:
            return " ->Page_wifi_upgrade";
        case P::WifiReboot:
            return " ->Page_wifi_reboot";
        case P::MasterUpgrade:
            return " ->Page_master_upgrade";
        case P::LeftUpgrade:
            return " ->Page_left_upgrade";
        case P::UpgradeComplete:
            return " ->Page_upgrade_complete";
        case P::UpgradeOver:
            return " ->Page_upgrade_over";
        case P::IpSearch:
            return " ->Page_IPSearch";
    }
    return "";
}

PageContent PageContentFor(WizardPage page, int updateMask, bool largeLayout) {
    using P = WizardPage;
    PageContent c;
    c.page = page;
    c.stepStrip = ShowsStepStrip(page);
    // The guide pages share their picture and navigation, set here; the switch below then adds
    // what is special to a page. Guide0 thus has no Back button and Guide6 no Next button.
    if (IsGuidePage(page)) {
        c.guidePicture = PageNumber(page);
        c.close = Shown();
        if (page <= P::Guide5) c.next = Shown("Next");
        if (page >= P::Guide1) c.back = Shown("Back");
        // The bound also guards the array: Guide6 would read one entry past its end.
        if (page <= P::Guide5) c.heading = kGuideHeadings[PageNumber(page)];
    }
    switch (page) {
        case P::Guide0:
            c.languagePicker = true;
            c.saveAsDefault = true;
            break;
        case P::Guide6:
            c.busyAnimation = true;
            c.heading = "Searching speaker...";
            c.texts = {kNetworkHint};
            break;
        case P::ReadJson:
            c.busyAnimation = true;
            c.heading = "Checking firmware...";
            c.close = Shown();
            break;
        case P::VersionCompare:
            c.versionTable = true;
            c.regionPicker = true;
            c.close = Shown();
            c.link = Shown();
            // The mask changes what the buttons stand for, not just their labels: "Update another
            // speaker" sits on next when there are updates and on back when there are none, where
            // next becomes "Finish". Code that handles a click on this page has to tell the two
            // cases apart.
            if (HasUpdates(updateMask)) {
                c.heading = "New updates found";
                c.update = Shown("Update");
                c.next = Shown(kAnotherSpeaker);
            } else {
                c.heading = "Already up to date";
                c.next = Shown("Finish");
                c.back = Shown(kAnotherSpeaker);
            }
            break;
        case P::Download:
        case P::WifiUpgrade:
        case P::WifiReboot:
        case P::MasterUpgrade:
        case P::LeftUpgrade:
        case P::UpgradeComplete:
            c.statusList = true;
            // UpgradeComplete keeps the list and the notes of the update pages but drops the bar
            // and the percentage.
            c.progressBar = page != P::UpgradeComplete;
            c.percentText = page != P::UpgradeComplete;
            // The order counts, since the texts have no keys: top-panel note, "Important" heading,
            // update note.
            c.texts = {largeLayout ? kTopPanelNoteLarge : kTopPanelNote, kImportantHeading,
                       kUpdateNote};
            break;
        case P::UpgradeOver:
            c.heading = "Update completed!";
            c.versionTable = true;
            c.next = Shown("Finish");
            c.back = Shown(kAnotherSpeaker);
            c.close = Shown();
            break;
        case P::IpSearch:
            c.heading = kSweepHeading;
            // The first text is the counter in its starting form; SweepCounterText gives its later
            // ones. The page shows a bar but no percentage text.
            c.texts = {kSweepCounterInitial, kImportantHeading, kSweepNote};
            c.progressBar = true;
            break;
        default:
            break;
    }
    return c;
}

// Pages 1 and 2 give step 0, pages 3 and 4 step 1, and so on up to pages 7 and 8 with step 3.
int StepStripIndex(WizardPage page) {
    // Two pages per step up to the version table; the update pages and the last page have a step
    // of their own.
    if (page >= WizardPage::Guide1 && page <= WizardPage::VersionCompare)
        return (PageNumber(page) - 1) / 2;
    if (IsUpdatePage(page)) return 4;
    if (page == WizardPage::UpgradeOver) return 5;
    // Pages without a step also give 0, the same as Guide1, so this value alone does not tell
    // whether the strip is visible; PageContent's stepStrip does.
    return 0;
}

std::string PercentText(int perMille, std::optional<int> cap) {
    // The division drops the tenths rather than rounding: 999 gives "99%". The cap is applied
    // afterwards, so 1000 with a cap of 99 also gives "99%". There is no lower limit.
    int percent = perMille / 10;
    if (cap) percent = std::min(percent, *cap);
    return std::to_string(percent) + "%";
}

std::optional<int> PercentCapOfPage(WizardPage page) {
    if (page == WizardPage::Download || page == WizardPage::WifiUpgrade) return 100;
    // While this page is up the text stops at "99%", even when the progress reaches 1000.
    if (page == WizardPage::LeftUpgrade) return 99;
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
