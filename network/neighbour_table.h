#pragma once

#include <array>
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

// One IPv4 entry of a dump or an announcement, in whatever state it is.
struct NeighbourRecord {
    std::array<std::uint8_t, 4> ip{};  // in network order
    std::uint16_t state = 0;           // the kernel's NUD_ bits
    bool hasMac = false;
    std::array<std::uint8_t, 6> mac{};
};

// Every IPv4 entry of the table, failed and incomplete ones among them.
std::optional<std::vector<NeighbourRecord>> DumpNeighbourRecords();

// How a buffer of netlink messages of a neighbour dump ended.
enum class NeighbourDumpPart {
    kMore,   // every message read; the dump goes on in the next buffer
    kDone,   // the end of the dump was in this buffer
    kError,  // an error message, or a message that does not fit its buffer
};

// Reads one buffer of neighbour messages (a dump or announcements), adding each IPv4 entry to
// `records`. The buffer comes from the kernel but is checked like any outside input.
NeighbourDumpPart ReadNeighbourRecords(const std::uint8_t* data, std::size_t size,
                                       std::vector<NeighbourRecord>& records);

// The same, keeping only the complete entries, in the form the readers take.
NeighbourDumpPart ReadNeighbourMessages(const std::uint8_t* data, std::size_t size,
                                        std::vector<NeighbourEntry>& entries);

}  // namespace tarn
