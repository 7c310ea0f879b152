/*
 * Supplies the made-up panel facts, the region choice and the call list. Panel builds its facts
 * afresh on each call from constants and the current speaker, region code and flags.
 */
#include "ui/preview/preview_subsystems.h"

#include "catalogue/update_mask.h"

namespace tarn {

PreviewSubsystems::PreviewSubsystems() = default;

int PreviewSubsystems::ApplyRegionChoice(int updateMask, int, int pickerIndex) {
    static const int kWifiBitOfPicker[3] = {kUpdateWifiEu, kUpdateWifiTw, kUpdateWifiUs};
    // An index outside 0 to 2 falls back to 2, the US bit. Only the speakers bit of the old mask
    // survives, so speakers plus EU with index 1 becomes speakers plus TW.
    const int picker = pickerIndex >= 0 && pickerIndex <= 2 ? pickerIndex : 2;
    return (updateMask & kUpdateSpeakers) | kWifiBitOfPicker[picker];
}

PanelFacts PreviewSubsystems::Panel() {
    PanelFacts facts;
    VersionTableInputs& v = facts.versions;
    v.mcuVersion = {1, 3, 0};
    v.dspVersion = {1, 3, 2};
    v.wifiEuVersion = {2, 1, 4};
    v.wifiTwVersion = {2, 1, 3};
    v.wifiUsVersion = {2, 1, 5};
    v.masterVersions = {VersionBytes{1, 2, 0}, VersionBytes{1, 2, 7}};
    v.slaveVersions = {VersionBytes{1, 2, 0}, VersionBytes{1, 2, 7}};
    // The fourth byte carries the region code, so the default code 1 gives 2, 0, 9, 1.
    v.speakerWifiVersion = {2, 0, 9, static_cast<std::uint8_t>(regionCode.load())};
    v.returnedWifiVersion = v.wifiEuVersion;  // as if the EU image had been written
    facts.flags = flags;
    const int index = selectedSpeaker.load();
    facts.speakerName = index >= 0 && index < 6 ? names[index] : "";
    return facts;
}

void PreviewSubsystems::Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
}

std::vector<std::string> PreviewSubsystems::Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

}  // namespace tarn
