#pragma once

#include <array>
#include <cstdint>

namespace tarn {

// One bit per firmware item to download and update; at most one Wi-Fi bit is set.
using UpdateMask = std::uint8_t;

inline constexpr UpdateMask kUpdateMcu = 0x01;
inline constexpr UpdateMask kUpdateDsp = 0x02;
inline constexpr UpdateMask kUpdateWifiEu = 0x04;
inline constexpr UpdateMask kUpdateWifiUs = 0x08;
inline constexpr UpdateMask kUpdateWifiTw = 0x10;
inline constexpr UpdateMask kUpdateWifiAny = kUpdateWifiEu | kUpdateWifiUs | kUpdateWifiTw;
// The two items of the speakers themselves, which the USB engine takes as its updateItems
// (1 MCU, 2 DSP, 3 both).
inline constexpr UpdateMask kUpdateSpeakers = kUpdateMcu | kUpdateDsp;
inline constexpr UpdateMask kUpdateAll = kUpdateSpeakers | kUpdateWifiAny;

// Whether the mask asks for any update at all (the other bits of the byte are ignored).
constexpr bool HasUpdates(int mask) {
    return (mask & kUpdateAll) != 0;
}

// The five firmware items in the order of the manifest's keys.
enum class FirmwareItem { Mcu, Dsp, WifiEu, WifiUs, WifiTw };
inline constexpr int kFirmwareItemCount = 5;

struct FirmwareItemInfo {
    FirmwareItem item;
    const char* manifestKey;
    UpdateMask bit;
};

inline constexpr std::array<FirmwareItemInfo, kFirmwareItemCount> kFirmwareItems = {{
    {FirmwareItem::Mcu, "MCU_FW", kUpdateMcu},
    {FirmwareItem::Dsp, "DSP_FW", kUpdateDsp},
    {FirmwareItem::WifiEu, "WiFi_EU_FW", kUpdateWifiEu},
    {FirmwareItem::WifiUs, "WiFi_US_FW", kUpdateWifiUs},
    {FirmwareItem::WifiTw, "WiFi_TW_FW", kUpdateWifiTw},
}};

}  // namespace tarn
