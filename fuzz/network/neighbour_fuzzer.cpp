// Buffers of a neighbour dump from rtnetlink.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/ipv4.h"
#include "network/neighbour_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<tarn::NeighbourEntry> entries;
    (void)tarn::ReadNeighbourMessages(data, size, entries);
    for (const auto& entry : entries)
        if (!tarn::IsDottedIpv4(entry.ip) || entry.mac.size() != 17) __builtin_trap();
    return 0;
}
