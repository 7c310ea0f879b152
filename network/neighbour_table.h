#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "network/tool_output.h"

namespace tarn {

// The kernel's IPv4 neighbour table, asked over rtnetlink instead of read from /proc/net/arp:
// the complete entries (a MAC the kernel holds valid), in the order the kernel lists them.
// Empty optional when the netlink socket cannot be made or the answer is cut short.
std::optional<std::vector<NeighbourEntry>> ReadNeighbourTable();

// How a buffer of netlink messages of a neighbour dump ended.
enum class NeighbourDumpPart {
    kMore,   // every message read; the dump goes on in the next buffer
    kDone,   // the end of the dump was in this buffer
    kError,  // an error message, or a message that does not fit its buffer
};

// Reads one buffer of a neighbour dump, adding its complete IPv4 entries to `entries`. The
// buffer comes from the kernel but is checked like any outside input.
NeighbourDumpPart ReadNeighbourMessages(const std::uint8_t* data, std::size_t size,
                                        std::vector<NeighbourEntry>& entries);

}  // namespace tarn
