#include "network/tool_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "network/ipv4.h"
#include "network/text_rules.h"

namespace tarn {

bool PingOutputShowsAllAnswers(const std::string& output) {
    std::string rest = output;
    int answers = 0;
    while (answers < 4) {
        const int at = Find(rest, "TTL");
        if (at < 0) break;
        rest = Tail(rest, at + 3);
        ++answers;
    }
    if (answers < 4) return false;
    // With four echoes the loss can be 0, 25, 50, 75 or 100 percent; "50%" and "100%" also contain
    // "0%", so they are ruled out by name.
    return Contains(rest, "0%") && !Contains(rest, "100%") && !Contains(rest, "50%");
}

ArpScan ReadArpTable(const std::string& table, const std::string& pattern) {
    ArpScan scan;
    if (pattern.empty() || !Contains(table, pattern)) return scan;

    std::string rest = table;
    for (int at = Find(rest, pattern); at >= 0 && scan.count < kSpeakerSlots;
         at = Find(rest, pattern)) {
        // A MAC in dash form has 17 characters, counted here from the match, so the pattern must
        // be the beginning of a MAC for the cut to hold one whole.
        scan.mac[scan.count++] = Mid(rest, at, 17);
        rest = Tail(rest, at + 17);
    }

    const int length = static_cast<int>(table.size());
    for (int i = 0; i < scan.count; ++i) {
        int p = Find(table, scan.mac[i]) - 1;  // the character just before the MAC
        int q;
        if (p > 0 && p < length) {
            while (table[p] == ' ') {
                if (--p < 0) return scan;
            }
            q = p - 7;  // the shortest dotted address has seven characters
            if (q >= 0) {
                while (table[q] != ' ') {
                    if (--q < 0) return scan;
                }
            } else {
                q = -1;  // the address starts the text
            }
        } else {
            q = 0;
            while (table[q] != ' ') {
                if (--q < 0) return scan;
            }
        }
        scan.ip[i] = Mid(table, q + 1, p - q);
    }
    scan.found = scan.count > 0;
    return scan;
}

std::string ReadIpconfigPrefix(const std::string& output) {
    const std::string piece = Mid(output, Find(output, "IPv4"), 100);
    const int lineEnd = Find(piece, "\n");
    const int colon = Find(piece, ":");
    const std::string address = Mid(piece, colon + 1, lineEnd - colon);
    return Mid(address, 0, FindLast<char>(address, ".") + 1);
}

bool PingSummaryShowsAllAnswers(const std::string& output, int echoes) {
    const int at = Find(output, " packets transmitted, ");
    if (at < 0) return false;
    int start = at;
    while (start > 0 && output[start - 1] >= '0' && output[start - 1] <= '9') --start;
    int transmitted = -1, received = -1;
    const char* begin = output.data();
    if (std::from_chars(begin + start, begin + at, transmitted).ec != std::errc()) return false;
    // 22 is the length of " packets transmitted, ".
    const std::size_t receivedAt = static_cast<std::size_t>(at) + 22;
    auto parsed = std::from_chars(begin + receivedAt, begin + output.size(), received);
    if (parsed.ec != std::errc()) return false;
    const std::string after(parsed.ptr, begin + output.size());
    // The loss figure must follow directly, so an extra count such as "+1 duplicates" in between
    // gives false even when every echo came back.
    return transmitted == echoes && received == echoes &&
           after.rfind(" received, 0% packet loss", 0) == 0;
}

bool PingSummaryShowsAnAnswer(const std::string& output) {
    const int at = Find(output, " packets transmitted, ");
    if (at < 0) return false;
    const char* begin = output.data();
    int received = 0;
    const std::size_t receivedAt = static_cast<std::size_t>(at) + 22;
    const auto parsed = std::from_chars(begin + receivedAt, begin + output.size(), received);
    return parsed.ec == std::errc() && received > 0 &&
           std::string_view(parsed.ptr, begin + output.size() - parsed.ptr).rfind(" received", 0) ==
               0;
}

std::vector<NeighbourEntry> ReadProcNetArp(const std::string& text) {
    std::vector<NeighbourEntry> entries;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string ip, type, flags, mac;
        if (!(fields >> ip >> type >> flags >> mac)) continue;
        unsigned long flagBits = 0;
        try {
            flagBits = std::stoul(flags, nullptr, 16);
        } catch (...) {
            // stoul throws when the flags are no hexadecimal number; only this line is dropped.
            continue;
        }
        if (!(flagBits & 0x2) || !IsDottedIpv4(ip) || mac.size() != 17) continue;
        bool macOk = true;
        for (std::size_t i = 0; i < mac.size(); ++i) {
            const char c = mac[i];
            // Characters 2, 5, 8, 11 and 14 are the separators; they become dashes so the MAC has
            // the form used in the "arp -a" layout.
            if (i % 3 == 2) {
                macOk &= c == ':';
                mac[i] = '-';
            } else {
                macOk &= std::isxdigit(static_cast<unsigned char>(c)) != 0;
                mac[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        if (macOk) entries.push_back({ip, mac});
    }
    return entries;
}

ArpScan KeepFirstOfEachMac(const ArpScan& scan) {
    ArpScan kept;
    kept.found = scan.found;
    for (int i = 0; i < scan.count && i < kSpeakerSlots; ++i) {
        const auto end = kept.mac.begin() + kept.count;
        if (std::find(kept.mac.begin(), end, scan.mac[i]) != end) continue;
        kept.mac[kept.count] = scan.mac[i];
        kept.ip[kept.count] = scan.ip[i];
        ++kept.count;
    }
    return kept;
}

std::string FormatArpTable(const std::string& ownAddress,
                           const std::vector<NeighbourEntry>& entries) {
    std::string text = "\r\nInterface: " + ownAddress + " --- 0x2\r\n";
    text += "  Internet Address      Physical Address      Type\r\n";
    for (const NeighbourEntry& entry : entries) {
        std::string line = "  " + entry.ip;
        // ReadArpTable needs at least one blank between address and MAC; with addresses of up to
        // 15 characters the MAC starts at column 24.
        line.resize(std::max<std::size_t>(line.size() + 1, 24), ' ');
        line += entry.mac + "     dynamic   \r\n";
        text += line;
    }
    return text;
}

std::string FormatPingSummary(const std::string& address, const EchoTally& tally) {
    const int lossPercent =
        tally.transmitted > 0 ? (tally.transmitted - tally.received) * 100 / tally.transmitted : 0;
    char line[256];
    std::string text = "PING " + address + " (" + address + ") 56(84) bytes of data.\n\n--- " +
                       address + " ping statistics ---\n";
    std::snprintf(line, sizeof line, "%d packets transmitted, %d received, ", tally.transmitted,
                  tally.received);
    text += line;
    if (tally.errors > 0) text += "+" + std::to_string(tally.errors) + " errors, ";
    std::snprintf(line, sizeof line, "%d%% packet loss, time %.0fms\n", lossPercent,
                  tally.elapsedMs);
    text += line;
    if (tally.received > 0) {
        const double average = tally.rttSumMs / tally.received;
        const double spread = tally.rttSquaresMs / tally.received - average * average;
        std::snprintf(line, sizeof line, "rtt min/avg/max/mdev = %.3f/%.3f/%.3f/%.3f ms\n",
                      tally.rttMinMs, average, tally.rttMaxMs, std::sqrt(std::max(spread, 0.0)));
        text += line;
    }
    return text;
}

std::string FormatIpconfig(const std::string& ownAddress) {
    return "\r\nEthernet adapter Ethernet:\r\n\r\n"
           "   Connection-specific DNS Suffix  . : \r\n"
           "   IPv4 Address. . . . . . . . . . . : " +
           ownAddress +
           "\r\n"
           "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n";
}

}  // namespace tarn
