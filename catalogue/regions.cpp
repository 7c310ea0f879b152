/*
 * Searches the region table row by row, by region code or by picker index.
 */
#include "catalogue/regions.h"

namespace tarn {

int PickerIndexForRegion(int regionCode) {
    for (const RegionEntry& region : kRegions)
        if (region.regionCode == regionCode) return region.pickerIndex;
    return 0;
}

const char* PickerText(int pickerIndex) {
    for (const RegionEntry& region : kRegions)
        if (region.pickerIndex == pickerIndex) return region.pickerText;
    return nullptr;
}

bool RegionMatchesPicker(int regionCode, int pickerIndex) {
    for (const RegionEntry& region : kRegions)
        if (region.regionCode == regionCode) return region.pickerIndex == pickerIndex;
    // A code without a row, say 7, matches no index, although PickerIndexForRegion gives 0 for it.
    return false;
}

}  // namespace tarn
