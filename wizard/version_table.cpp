/*
 * Turns a set of version inputs into the finished text of the version table, its highlighted lines
 * and its line heights, without touching shared state. Lines are counted from 0 and the columns
 * are paired by position: the speaker columns start with a heading, so label line n belongs to
 * speaker line n + 1. Adding or removing a line therefore means changing the text, the highlight
 * lists and VersionLineTwips together.
 */
#include "wizard/version_table.h"

#include <cstdio>

#include "catalogue/update_mask.h"

namespace tarn {
namespace {

constexpr char kUpToDate[] = "Already up to date";
constexpr char kUpToDateBlank[] = "Already up to date ";

// The master's MCU version in the row without MCU but with DSP and Wi-Fi has a blank before
// each point; the table shows it so.
std::string SpacedVersionText(const VersionBytes& v) {
    // The longest text, "255 .255 .255", takes 13 characters and the terminator, so 16 bytes hold
    // it.
    char text[16];
    std::snprintf(text, sizeof text, "%d .%d .%d", v[0], v[1], v[2]);
    return text;
}

// An index outside 0 to 2 gives 0.0.0.
VersionBytes OfferedWifi(const VersionTableInputs& in) {
    switch (in.pickerIndex) {
        case 0:
            return in.wifiEuVersion;
        case 1:
            return in.wifiTwVersion;
        case 2:
            return in.wifiUsVersion;
        default:
            return VersionBytes{};
    }
}

// A dash stands for an item the mask doesn't update, so the column has five lines for every mask
// and the pairing with the labels holds.
std::string SpeakerColumn(const char* heading, const VersionTableInputs& in,
                          const std::array<VersionBytes, 2>& installed, bool spacedMcu) {
    const bool m = in.updateMask & kUpdateMcu, d = in.updateMask & kUpdateDsp;
    std::string text = heading;
    text += "\n" + (m ? VersionText(in.mcuVersion) : std::string("-"));
    text += "\n" + (spacedMcu ? SpacedVersionText(installed[0]) : VersionText(installed[0]));
    text += "\n" + (d ? VersionText(in.dspVersion) : std::string("-"));
    text += "\n" + VersionText(installed[1]);
    return text;
}

// With a Wi-Fi update the mask decides: EU wins over the others, and Taiwan is what remains.
// Without one the speaker's own code decides, and code 1 as well as unknown codes read as EU.
// These codes are not picker indexes: Taiwan is code 2 but picker 1.
const char* RegionLine(const VersionTableInputs& in) {
    if (in.updateMask & kUpdateWifiAny) {
        if (in.updateMask & kUpdateWifiEu) return kRegionEu;
        if (in.updateMask & kUpdateWifiUs) return kRegionOthers;
        return kRegionTaiwan;
    }
    switch (in.speakerWifiVersion[3]) {
        case 0:
            return kRegionOthers;
        case 2:
            return kRegionTaiwan;
        default:
            return kRegionEu;
    }
}

}  // namespace

std::string VersionText(const VersionBytes& v) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d", v[0], v[1], v[2]);
    return text;
}

std::optional<VersionTableModel> VersionTable(const VersionTableInputs& in) {
    const WizardPage page = in.currentPage;
    if (!ShowsVersionTable(page)) return std::nullopt;
    const bool m = in.updateMask & kUpdateMcu, d = in.updateMask & kUpdateDsp;
    const bool w = in.updateMask & kUpdateWifiAny;
    const bool done = page == WizardPage::UpgradeOver;
    const char* offered = done ? "Current version" : "New version";
    const char* installed = done ? "Previous version" : "Current version";
    // An item without an update reads "Already up to date", with a blank when Wi-Fi is updated.
    const char* notOffered = w ? kUpToDateBlank : kUpToDate;
    const VersionBytes currentWifi = {in.speakerWifiVersion[0], in.speakerWifiVersion[1],
                                      in.speakerWifiVersion[2]};

    VersionTableModel t;
    t.labels = std::string(m ? offered : notOffered) + "\n" + installed + "\n" +
               (d ? offered : notOffered) + "\n" + installed + "\n";
    // Once done, the Wi-Fi version shown as current is the one the module itself reported after
    // its reboot, not the one it was offered.
    const VersionBytes wifiShown = done ? in.returnedWifiVersion : OfferedWifi(in);
    t.labels += w ? std::string(offered) + ": " + VersionText(wifiShown) : kUpToDate;
    if (done && m && d && !w)
        t.labels += "\nPrevious  version:" + VersionText(currentWifi);
    else
        t.labels += "\n" + std::string(installed) + ": " + VersionText(currentWifi);
    t.labels += "\nCountry or region:";
    if (done) t.labels += std::string("\n") + RegionLine(in);

    const bool spacedMcu = !m && d && w;
    t.master = SpeakerColumn("MASTER", in, in.masterVersions, spacedMcu);
    t.slave = SpeakerColumn("SLAVE", in, in.slaveVersions, false);

    // Before the update the new-version lines are highlighted whatever the mask holds; afterwards
    // only those of updated items are.
    if (!done) {
        t.labelsHighlighted = {0, 2, 4};
        t.speakerHighlighted = {1, 3};
    } else {
        // The comma joins both pushes into one statement, so the if governs both columns.
        if (m) t.labelsHighlighted.push_back(0), t.speakerHighlighted.push_back(1);
        if (d) t.labelsHighlighted.push_back(2), t.speakerHighlighted.push_back(3);
        if (w) t.labelsHighlighted.push_back(4);
    }
    return t;
}

// A twip is a twentieth of a point, so 600 means 30 points before scaling.
int VersionLineTwips(VersionColumn column, int line, WizardPage page) {
    switch (column) {
        case VersionColumn::Names:
            return line == 0 ? 280 : line == 1 ? 540 : line == 2 ? 1200 : 1360;
        case VersionColumn::Labels:
            if (line == 0) return 860;
            if (line <= 3) return 600;
            if (line == 4) return 760;
            return line == 7 && page == WizardPage::UpgradeOver ? 300 : 580;
        case VersionColumn::Speaker:
            return line == 0 ? 320 : line == 1 ? 540 : 600;
    }
    return 0;
}

}  // namespace tarn
