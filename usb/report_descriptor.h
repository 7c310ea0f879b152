#pragma once

#include <cstddef>
#include <cstdint>

namespace tarn {

// Whether a HID report descriptor declares report ids (a Report ID item). Items that run past
// the end stop the walk.
bool DescriptorUsesReportIds(const std::uint8_t* descriptor, std::size_t length);

}  // namespace tarn
