#pragma once

namespace tarn {

// The wizard's pages, numbered as the report, the page trail and the window's layout know them
// (the report writes the number of the page shown at close). Named after their trail tags.
enum class WizardPage : int {
    Guide0 = 0,            // first guide picture, language picker and "Save as default"
    Guide1 = 1,            // connect the two speakers
    Guide2 = 2,            // connect the USB cable
    Guide3 = 3,            // power on
    Guide4 = 4,            // Wi-Fi source
    Guide5 = 5,            // Internet
    Guide6 = 6,            // searching the speaker
    ReadJson = 7,          // checking firmware: the manifest is fetched
    VersionCompare = 8,    // the version table, the region picker and Update
    Download = 9,          // the firmware files are downloaded
    WifiUpgrade = 10,      // the Wi-Fi module takes its image
    WifiReboot = 11,       // the Wi-Fi module reboots
    MasterUpgrade = 12,    // the master takes and verifies the MCU and DSP images
    LeftUpgrade = 13,      // the master programs the slave (left) speaker
    UpgradeComplete = 14,  // the status list, finished
    UpgradeOver = 15,      // "Update completed!" with the version table
    IpSearch = 20,         // the address sweep looks for the module after a lost reboot
};

constexpr int PageNumber(WizardPage page) {
    return static_cast<int>(page);
}

// Guide pages 0 to 6: the user reads them while the speaker is searched for.
constexpr bool IsGuidePage(WizardPage page) {
    return page >= WizardPage::Guide0 && page <= WizardPage::Guide6;
}

// Pages 9 to 14: the update runs; the status list shows its lines.
constexpr bool IsUpdatePage(WizardPage page) {
    return page >= WizardPage::Download && page <= WizardPage::UpgradeComplete;
}

// Pages 9 to 14 and 20 (the sweep for the module in the middle of the update): the speakers or
// the module are being written to. The window hides its close button there, and every close that
// the user did not confirm waits for the update's end.
constexpr bool UpdateRunning(WizardPage page) {
    return IsUpdatePage(page) || page == WizardPage::IpSearch;
}

// Pages 10 to 14 keep the controls that the download page showed and only move the bar.
constexpr bool KeepsDownloadControls(WizardPage page) {
    return page > WizardPage::Download && page <= WizardPage::UpgradeComplete;
}

// Pages 1 to 15 show the step strip.
constexpr bool ShowsStepStrip(WizardPage page) {
    return page >= WizardPage::Guide1 && page <= WizardPage::UpgradeOver;
}

// Pages 8 and 15 show the version table.
constexpr bool ShowsVersionTable(WizardPage page) {
    return page == WizardPage::VersionCompare || page == WizardPage::UpgradeOver;
}

// Every page that is ever shown: 0 to 15 and 20.
constexpr bool IsWizardPage(int number) {
    return (number >= PageNumber(WizardPage::Guide0) &&
            number <= PageNumber(WizardPage::UpgradeOver)) ||
           number == PageNumber(WizardPage::IpSearch);
}

// The guide page before or after `page` (pages 0 to 6 only).
constexpr WizardPage NextGuidePage(WizardPage page) {
    return static_cast<WizardPage>(PageNumber(page) + 1);
}
constexpr WizardPage PreviousGuidePage(WizardPage page) {
    return static_cast<WizardPage>(PageNumber(page) - 1);
}

}  // namespace tarn
