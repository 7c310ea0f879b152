#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "catalogue/firmware_version.h"
#include "catalogue/update_mask.h"

namespace tarn {

// What the content server offers: per firmware item a version, a size in blocks of 1024 bytes
// (for download progress only) and a download address. Filled by ParseManifest.
//
// The arrays keep their historic orders, which differ: versions are MCU, DSP, Wi-Fi EU,
// Wi-Fi TW, Wi-Fi US; sizes, urls and sha256 are MCU, DSP, Wi-Fi EU, Wi-Fi US, Wi-Fi TW.
// Use the accessors by item to stay clear of that.
//
// Threads: ParseManifest writes the values before it stores `valid`; readers on other threads
// look at `valid` first. `valid`, `toolExpired` and the sizes are atomic because the
// supervisor resets them while other threads read them.
struct FirmwareManifest {
    std::array<FirmwareVersion, kFirmwareItemCount> version{};
    std::array<std::atomic<std::int32_t>, kFirmwareItemCount> size{};
    std::atomic<std::int32_t> valid{0};
    std::atomic<std::int32_t> toolExpired{0};
    std::array<std::string, kFirmwareItemCount> url{};
    // Optional lower-case SHA-256 of each file; empty when the manifest gives none. A value
    // that is not 64 hex digits is kept as "invalid" so that no file can match it.
    std::array<std::string, kFirmwareItemCount> sha256{};

    FirmwareManifest() = default;
    FirmwareManifest(const FirmwareManifest&) = delete;
    FirmwareManifest& operator=(const FirmwareManifest&) = delete;

    // Reads a manifest text. Accepted when it parses as JSON and contains "MCU_FW" somewhere;
    // then versions, sizes, urls (and sha256) are replaced and `valid` is 1. Otherwise `valid`
    // is 0 and the earlier values stay. "Tool Expired." in a rejected text sets `toolExpired`,
    // which only the caller clears. Never throws.
    void ParseManifest(const std::string& text);
    // Whether ParseManifest would take `text` as a manifest (a JSON object naming "MCU_FW").
    static bool LooksLikeManifest(const std::string& text);

    // The items to update for the installed versions, the module's region code and the
    // picker's selection. Never downgrades.
    UpdateMask ComputeUpdateMask(const FirmwareVersion& masterMcu, const FirmwareVersion& masterDsp,
                                 const FirmwareVersion& wifiVersion, int regionCode,
                                 int pickerIndex) const;

    // The mask after the user picked `pickerIndex`. Picking the speaker's own region (or any
    // entry when the region code is unknown) recomputes the whole mask from the current
    // inputs; picking another region installs that region's Wi-Fi firmware whatever the
    // versions. `mask` is the mask before the choice.
    UpdateMask ApplyRegionChoice(UpdateMask mask, const FirmwareVersion& masterMcu,
                                 const FirmwareVersion& masterDsp,
                                 const FirmwareVersion& wifiVersion, int regionCode,
                                 int pickerIndex) const;

    const FirmwareVersion& VersionOf(FirmwareItem item) const;
    std::int32_t SizeOf(FirmwareItem item) const;
    const std::string& UrlOf(FirmwareItem item) const;
    const std::string& Sha256Of(FirmwareItem item) const;
};

// Index of an item in the version array (MCU, DSP, EU, TW, US).
int VersionSlot(FirmwareItem item);
// Index of an item in the size, url and sha256 arrays (MCU, DSP, EU, US, TW).
int ItemSlot(FirmwareItem item);

}  // namespace tarn
