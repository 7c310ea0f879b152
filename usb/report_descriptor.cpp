/*
 * Walks the items of a HID report descriptor by their coded sizes until a Report ID item turns up.
 */
#include "usb/report_descriptor.h"

namespace tarn {

bool DescriptorUsesReportIds(const std::uint8_t* descriptor, std::size_t length) {
    if (!descriptor) return false;
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t prefix = descriptor[i];
        if (prefix == 0xFE) {  // long item: size, tag, data
            if (i + 1 >= length) return false;
            i += 3 + static_cast<std::size_t>(descriptor[i + 1]);
            continue;
        }
        // The low two bits code the data size, 3 meaning four bytes; 0x85 is thus a Report ID item
        // with one byte.
        static constexpr std::size_t kSizes[4] = {0, 1, 2, 4};
        const std::size_t size = kSizes[prefix & 0x03];
        if (i + 1 + size > length) return false;
        if ((prefix & 0xFC) == 0x84) return true;  // global item "Report ID"
        i += 1 + size;
    }
    return false;
}

}  // namespace tarn
