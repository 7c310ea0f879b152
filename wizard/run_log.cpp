#include "wizard/run_log.h"

#include <cstdio>

#include "catalogue/update_mask.h"

namespace tarn {
namespace {

VersionBytes WifiOf(const VersionTableInputs& in) {
    return {in.speakerWifiVersion[0], in.speakerWifiVersion[1], in.speakerWifiVersion[2]};
}

// The Wi-Fi image offered for the mask's region, and the region's name.
std::string OfferedWifi(const VersionTableInputs& in) {
    if (in.updateMask & kUpdateWifiEu)
        return VersionText(in.wifiEuVersion) + " (" + kRegionEu + ")";
    if (in.updateMask & kUpdateWifiTw)
        return VersionText(in.wifiTwVersion) + " (" + kRegionTaiwan + ")";
    return VersionText(in.wifiUsVersion) + " (" + kRegionOthers + ")";
}

std::string MaskText(int mask) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", mask & 0xFF);
    return text;
}

// "1.2.3 (was 1.0.0)" for an updated item, "1.0.0 (unchanged)" for another.
std::string AfterText(bool updated, const VersionBytes& offered, const VersionBytes& before) {
    return updated ? VersionText(offered) + " (was " + VersionText(before) + ")"
                   : VersionText(before) + " (unchanged)";
}

std::string SpeakerAfter(const char* name, const VersionTableInputs& in,
                         const std::array<VersionBytes, 2>& before) {
    return std::string(name) + " MCU " +
           AfterText(in.updateMask & kUpdateMcu, in.mcuVersion, before[0]) + ", DSP " +
           AfterText(in.updateMask & kUpdateDsp, in.dspVersion, before[1]);
}

}  // namespace

std::string InstalledVersionsLine(const VersionTableInputs& in) {
    return "master MCU " + VersionText(in.masterVersions[0]) + ", DSP " +
           VersionText(in.masterVersions[1]) + "; slave MCU " + VersionText(in.slaveVersions[0]) +
           ", DSP " + VersionText(in.slaveVersions[1]) + "; Wi-Fi " + VersionText(WifiOf(in)) +
           ", region " + std::to_string(in.speakerWifiVersion[3]);
}

std::string OfferedVersionsLine(const VersionTableInputs& in) {
    std::string items;
    const auto add = [&](const std::string& item) { items += (items.empty() ? "" : ", ") + item; };
    if (in.updateMask & kUpdateMcu) add("MCU " + VersionText(in.mcuVersion));
    if (in.updateMask & kUpdateDsp) add("DSP " + VersionText(in.dspVersion));
    if (in.updateMask & kUpdateWifiAny) add("Wi-Fi " + OfferedWifi(in));
    return (items.empty() ? std::string("nothing to update") : items) + "; update mask " +
           MaskText(in.updateMask);
}

std::string CompletedVersionsLine(const VersionTableInputs& in) {
    const bool wifi = in.updateMask & kUpdateWifiAny;
    return SpeakerAfter("master", in, in.masterVersions) + "; " +
           SpeakerAfter("slave", in, in.slaveVersions) + "; Wi-Fi " +
           (wifi ? VersionText(in.returnedWifiVersion) + " as the module reports it (was " +
                       VersionText(WifiOf(in)) + ")"
                 : VersionText(WifiOf(in)) + " (unchanged)");
}

const char* PhaseOutcome(WizardPage from, WizardPage to) {
    using P = WizardPage;
    struct Change {
        P from, to;
        const char* outcome;
    };
    static constexpr Change kChanges[] = {
        {P::ReadJson, P::VersionCompare, "manifest: read; the versions are compared"},
        {P::Download, P::WifiUpgrade, "download: every file needed is here and checked"},
        {P::Download, P::MasterUpgrade, "download: every file needed is here and checked"},
        {P::Download, P::UpgradeComplete, "download: every file needed is here and checked"},
        {P::WifiUpgrade, P::WifiReboot, "Wi-Fi update: the module took its image and restarts"},
        {P::WifiUpgrade, P::MasterUpgrade, "Wi-Fi update: the module is back already"},
        {P::WifiReboot, P::MasterUpgrade, "Wi-Fi update: the module is back after its restart"},
        {P::WifiReboot, P::UpgradeComplete, "Wi-Fi update: the module is back after its restart"},
        {P::WifiReboot, P::IpSearch, "Wi-Fi update: the module is searched for at other addresses"},
        {P::IpSearch, P::WifiReboot, "Wi-Fi update: the address search is over"},
        {P::MasterUpgrade, P::LeftUpgrade, "master update: verified; the slave's update begins"},
        {P::LeftUpgrade, P::UpgradeComplete, "slave update: finished"},
    };
    // The speaker may be found while any guide page is shown.
    if (IsGuidePage(from) && to == P::ReadJson)
        return "search: the speaker was found on USB and on the network";
    for (const Change& change : kChanges)
        if (change.from == from && change.to == to) return change.outcome;
    return nullptr;
}

}  // namespace tarn
