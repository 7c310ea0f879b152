#pragma once

#include <array>

#include "catalogue/update_mask.h"

namespace tarn {

// The Wi-Fi regions: the code the module reports, the entry of the region picker and the
// Wi-Fi item of that region. A region code matches a picker index when both stand in one row.
struct RegionEntry {
    int regionCode;
    int pickerIndex;
    const char* pickerText;  // exact, with its leading blank
    FirmwareItem wifiItem;
    UpdateMask bit;
};

// In picker order.
inline constexpr std::array<RegionEntry, 3> kRegions = {{
    {1, 0, " EU, UK and Japan", FirmwareItem::WifiEu, kUpdateWifiEu},
    {2, 1, " Taiwan only", FirmwareItem::WifiTw, kUpdateWifiTw},
    {0, 2, " All regions except EU, UK, Japan and Taiwan", FirmwareItem::WifiUs, kUpdateWifiUs},
}};

// The picker entry to preselect for a region code: 2 for 0, 1 for 2, 0 for any other code.
int PickerIndexForRegion(int regionCode);

// The picker's text of an index, or nullptr outside 0 to 2.
const char* PickerText(int pickerIndex);

// True when both stand in the same row of the region table.
bool RegionMatchesPicker(int regionCode, int pickerIndex);

}  // namespace tarn
