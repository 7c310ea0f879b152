// Output of the network tools and the kernel's ARP table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/ipv4.h"
#include "network/tool_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const tarn::ArpScan scan = tarn::ReadArpTable(text, "84-17-15-00");
    // A larger count would let callers index past the speaker table.
    if (scan.count > tarn::kSpeakerSlots) __builtin_trap();
    // Reads the table again with a MAC taken from it, once entry 0 is known to be filled.
    if (scan.count > 0) (void)tarn::ReadArpTable(text, scan.mac[0]);
    (void)tarn::PingOutputShowsAllAnswers(text);
    (void)tarn::PingSummaryShowsAllAnswers(text, 4);
    (void)tarn::ReadIpconfigPrefix(text);
    // Six two-digit pairs and five separators make the 17 characters of a MAC.
    for (const auto& entry : tarn::ReadProcNetArp(text))
        if (!tarn::IsDottedIpv4(entry.ip) || entry.mac.size() != 17) __builtin_trap();
    return 0;
}
