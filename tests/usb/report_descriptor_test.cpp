/*
 * Checks the scan that decides from a raw HID report descriptor whether report ids are in use,
 * with one table of small hand-made descriptors.
 */
#include "usb/report_descriptor.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarn {
namespace {

// A short item's prefix gives its data length in the low two bits, so 0x95 takes the 0x85 after it
// as data, and 0x86 wants two bytes but has one. After 0xFE comes a length: 0x02 hides 0x85 0x01,
// and just the 0x85 0x02 behind it counts.
TEST(ReportDescriptorTest, TellsWhetherReportIdsAreUsed) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> descriptor;
        bool usesIds;
    } cases[] = {
        {"vendor page, 16-byte reports, no id",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x95, 0x10, 0x75, 0x08, 0x81, 0x02, 0x91, 0x02,
          0xC0},
         false},
        {"Report ID 1",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x95, 0x10, 0x81, 0x02, 0xC0},
         true},
        {"the id byte's value is data, not an item", {0x95, 0x85, 0x75, 0x08}, false},
        {"a long item is skipped whole", {0xFE, 0x02, 0x10, 0x85, 0x01, 0x85, 0x02}, true},
        {"a long item that hides an id", {0xFE, 0x02, 0x10, 0x85, 0x01}, false},
        {"an item cut off at the end", {0x09, 0x01, 0x86, 0x01}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescriptorUsesReportIds(c.descriptor.data(), c.descriptor.size()), c.usesIds)
            << c.name;
}

}  // namespace
}  // namespace tarn
