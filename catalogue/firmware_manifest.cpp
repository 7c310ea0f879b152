#include "catalogue/firmware_manifest.h"

#include <cmath>
#include <exception>
#include <limits>

#include <json/json.h>

#include "catalogue/regions.h"

namespace tarn {
namespace {

const Json::Value& NullValue() {
    // Static because callers receive a reference, which must outlive this call.
    static const Json::Value null;
    return null;
}

// Member lookup that treats anything but an object as having no members (JsonCpp throws
// on member access of other non-null values).
const Json::Value& Member(const Json::Value& value, const char* key) {
    // A null result can be passed in again, so a chain such as root, item, "version" ends in null
    // wherever the first link is missing.
    if (!value.isObject()) return NullValue();
    const Json::Value* found = value.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : NullValue();
}

// An int the way asInt reads it, except that values it would throw on (strings, arrays,
// objects, numbers out of range) read as 0.
std::int32_t ReadInt(const Json::Value& value) {
    switch (value.type()) {
        case Json::intValue:
        case Json::uintValue:
            // An integer beyond 32 bits, for example 3000000000, fails isInt and becomes 0.
            return value.isInt() ? value.asInt() : 0;
        case Json::realValue: {
            double real = value.asDouble();
            constexpr double kLow = std::numeric_limits<std::int32_t>::min();
            constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
            // The range is tested before the cast because converting an out-of-range double is
            // undefined. 3.9 becomes 3, 3e9 becomes 0, and NaN fails both comparisons and also
            // becomes 0.
            return real >= kLow && real <= kHigh ? static_cast<std::int32_t>(real) : 0;
        }
        case Json::booleanValue:
            return value.asBool() ? 1 : 0;
        default:
            return 0;
    }
}

// Only a string is an address; anything else reads as empty.
std::string ReadText(const Json::Value& value) {
    return value.isString() ? value.asString() : std::string();
}

// Empty means no digest was given, so only an absent or null member yields it. An empty string, a
// number or a wrong length becomes "invalid" instead.
std::string ReadSha256(const Json::Value& value) {
    if (value.isNull()) return "";
    std::string text = ReadText(value);
    if (text.size() != 64) return "invalid";
    for (char& ch : text) {
        // Folding to lower case comes before the check, so "AB" passes as "ab".
        if (ch >= 'A' && ch <= 'F') ch = static_cast<char>(ch - 'A' + 'a');
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return "invalid";
    }
    return text;
}

bool ParseJson(const std::string& text, Json::Value& root) {
    try {
        Json::Reader reader;  // default features, as the manifest was always read
        // The final false tells the reader not to collect comments.
        return reader.parse(text, root, false);
    } catch (const std::exception&) {
        return false;  // e.g. nesting beyond the reader's stack limit
    }
}

}  // namespace

int VersionSlot(FirmwareItem item) {
    switch (item) {
        case FirmwareItem::Mcu:
            return 0;
        case FirmwareItem::Dsp:
            return 1;
        case FirmwareItem::WifiEu:
            return 2;
        case FirmwareItem::WifiTw:
            return 3;
        case FirmwareItem::WifiUs:
            return 4;
    }
    // Reached only by a value outside the enumerators; it keeps the index within the array.
    return 0;
}

// Differs from VersionSlot in the last two places: WifiUs is 3 here but 4 there, and WifiTw the
// reverse. Mixing them up would pair one region's version with the other's file.
int ItemSlot(FirmwareItem item) {
    switch (item) {
        case FirmwareItem::Mcu:
            return 0;
        case FirmwareItem::Dsp:
            return 1;
        case FirmwareItem::WifiEu:
            return 2;
        case FirmwareItem::WifiUs:
            return 3;
        case FirmwareItem::WifiTw:
            return 4;
    }
    return 0;
}

const FirmwareVersion& FirmwareManifest::VersionOf(FirmwareItem item) const {
    return version[VersionSlot(item)];
}
std::int32_t FirmwareManifest::SizeOf(FirmwareItem item) const {
    return size[ItemSlot(item)];
}
const std::string& FirmwareManifest::UrlOf(FirmwareItem item) const {
    return url[ItemSlot(item)];
}
const std::string& FirmwareManifest::Sha256Of(FirmwareItem item) const {
    return sha256[ItemSlot(item)];
}

bool FirmwareManifest::LooksLikeManifest(const std::string& text) {
    Json::Value root;
    // A root that is not an object has no items to read: such a text is not a manifest.
    return ParseJson(text, root) && root.isObject() && text.find("MCU_FW") != std::string::npos;
}

void FirmwareManifest::ParseManifest(const std::string& text) {
    Json::Value root;
    if (!LooksLikeManifest(text) || !ParseJson(text, root)) {
        valid = 0;
        if (text.find("Tool Expired.") != std::string::npos) toolExpired = 1;
        return;
    }
    for (const FirmwareItemInfo& info : kFirmwareItems) {
        const Json::Value& item = Member(root, info.manifestKey);
        version[VersionSlot(info.item)] = VersionFromManifestInt(ReadInt(Member(item, "version")));
        size[ItemSlot(info.item)] = ReadInt(Member(item, "size"));
        url[ItemSlot(info.item)] = ReadText(Member(item, "url"));
        sha256[ItemSlot(info.item)] = ReadSha256(Member(item, "sha256"));
    }
    valid = 1;
}

UpdateMask FirmwareManifest::ComputeUpdateMask(const FirmwareVersion& masterMcu,
                                               const FirmwareVersion& masterDsp,
                                               const FirmwareVersion& wifiVersion, int regionCode,
                                               int pickerIndex) const {
    UpdateMask mask = 0;
    if (VersionOf(FirmwareItem::Mcu) > masterMcu) mask |= kUpdateMcu;
    if (VersionOf(FirmwareItem::Dsp) > masterDsp) mask |= kUpdateDsp;
    // Separates a matching region whose Wi-Fi is already current, which adds no bit, from no match
    // at all, which takes the EU fallback.
    bool ownRegion = false;
    for (const RegionEntry& region : kRegions) {
        if (region.regionCode != regionCode || region.pickerIndex != pickerIndex) continue;
        ownRegion = true;
        if (VersionOf(region.wifiItem) > wifiVersion) mask |= region.bit;
    }
    // An unknown region, or a picker not on the speaker's region: EU firmware.
    if (!ownRegion) mask |= kUpdateWifiEu;
    return mask;
}

UpdateMask FirmwareManifest::ApplyRegionChoice(UpdateMask mask, const FirmwareVersion& masterMcu,
                                               const FirmwareVersion& masterDsp,
                                               const FirmwareVersion& wifiVersion, int regionCode,
                                               int pickerIndex) const {
    const bool knownRegion = regionCode >= 0 && regionCode <= 2;
    if (!knownRegion || RegionMatchesPicker(regionCode, pickerIndex))
        return ComputeUpdateMask(masterMcu, masterDsp, wifiVersion, regionCode, pickerIndex);
    // Drops every Wi-Fi bit of the earlier choice but keeps the MCU and DSP decisions. A mask of
    // MCU plus EU becomes MCU plus the picked region's bit.
    mask &= kUpdateMcu | kUpdateDsp;
    for (const RegionEntry& region : kRegions)
        if (region.pickerIndex == pickerIndex) mask |= region.bit;
    return mask;
}

}  // namespace tarn
