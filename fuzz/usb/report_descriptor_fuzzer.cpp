/*
 * Runs the report ID check on arbitrary descriptor bytes, ignoring its answer.
 */
#include <cstdint>

#include "usb/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)tarn::DescriptorUsesReportIds(data, size);
    return 0;
}
