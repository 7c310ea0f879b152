#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wizard/wizard_page.h"

namespace tarn {

// Major, minor, patch.
using VersionBytes = std::array<std::uint8_t, 3>;

std::string VersionText(const VersionBytes& version);  // "%d.%d.%d"

// What the version table shows, named like the fields it is read from.
struct VersionTableInputs {
    WizardPage currentPage = WizardPage::Guide0;
    int updateMask = 0;
    int pickerIndex = 0;  // 0 EU, 1 Taiwan, 2 all other regions
    // The manifest's offered versions.
    VersionBytes mcuVersion{};
    VersionBytes dspVersion{};
    VersionBytes wifiEuVersion{};
    VersionBytes wifiTwVersion{};
    VersionBytes wifiUsVersion{};
    // The USB engine's reports: MCU then DSP.
    std::array<VersionBytes, 2> masterVersions{};
    std::array<VersionBytes, 2> slaveVersions{};
    // speakerWifiVersion[selectedSpeaker]: Wi-Fi major, minor, patch, region code.
    std::array<std::uint8_t, 4> speakerWifiVersion{};
    // The Wi-Fi version the module's status page showed after its reboot (0.0.0 before).
    VersionBytes returnedWifiVersion{};
};

struct VersionTableModel {
    std::string labels;  // labels column, with the region line on page 15
    std::string master;
    std::string slave;
    // Lines shown in bold accent blue; every other line is regular black.
    std::vector<int> labelsHighlighted;
    std::vector<int> speakerHighlighted;  // the same lines of the master and the slave column
};

// Pages 8 and 15; nothing on other pages.
std::optional<VersionTableModel> VersionTable(const VersionTableInputs& in);

// Region names of page 15's last line.
inline constexpr char kRegionEu[] = "EU, UK and Japan";
inline constexpr char kRegionOthers[] = "All regions except EU, UK, Japan and Taiwan";
inline constexpr char kRegionTaiwan[] = "Taiwan only";

// The region picker's entries, by picker index.
inline constexpr const char* kRegionPickerEntries[] = {
    " EU, UK and Japan", " Taiwan only", " All regions except EU, UK, Japan and Taiwan"};

// Exact line heights of the table's columns, in twips before the type scale.
enum class VersionColumn { Names, Labels, Speaker };
int VersionLineTwips(VersionColumn column, int line, WizardPage page);

}  // namespace tarn
