#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/speaker_slots.h"

namespace tarn {

// What the "arp -a" reader finds for one MAC pattern.
struct ArpScan {
    bool found = false;  // at least one entry, and every entry got its address
    int count = 0;       // entries collected (at most kSpeakerSlots)
    std::array<std::string, kSpeakerSlots> mac;
    std::array<std::string, kSpeakerSlots> ip;
};

// Readers of the console tools' output. They look only at fixed ASCII markers, which the
// tools print the same way in every language. Pure functions: tested with captured outputs.

// "ping ADDRESS" with its four echo requests: true when four replies carry "TTL" and the
// statistics after them show "0%" loss and neither "100%" nor "50%".
bool PingOutputShowsAllAnswers(const std::string& output);

// "arp -a": the entries whose MAC contains `pattern`, in table order, each with the IPv4
// address that stands before the first occurrence of its MAC. More than six entries: the
// first six are kept.
ArpScan ReadArpTable(const std::string& table, const std::string& pattern);

// The scan with each MAC kept once, at its first entry: a host that stands twice in the text
// read (the sweep reads the entries of the hosts that answered, then the whole table) is one
// speaker.
ArpScan KeepFirstOfEachMac(const ArpScan& scan);

// "ipconfig": the /24 prefix of the first IPv4 address as printed, with the blank that follows
// the colon and the final dot (for example " 192.168.1.").
std::string ReadIpconfigPrefix(const std::string& output);

// iputils "ping -q -c N": true when the summary says N packets transmitted, N received and
// 0% packet loss.
bool PingSummaryShowsAllAnswers(const std::string& output, int echoes);

// iputils "ping -q": true when the summary says at least one echo was received.
bool PingSummaryShowsAnAnswer(const std::string& output);

// One line of /proc/net/arp that holds a complete entry.
struct NeighbourEntry {
    std::string ip;
    std::string mac;  // dash form, lower case: 84-17-15-00-2a-6b
};

// Complete entries of /proc/net/arp (flags with the "complete" bit, a valid address and MAC).
std::vector<NeighbourEntry> ReadProcNetArp(const std::string& text);

// Writes entries in the layout of "arp -a", so one reader serves every platform.
std::string FormatArpTable(const std::string& ownAddress,
                           const std::vector<NeighbourEntry>& entries);

// What one address's echoes came to, counted in the process instead of by "ping".
struct EchoTally {
    int transmitted = 0;
    int received = 0;
    int errors = 0;        // the kernel or a router said the address cannot be reached
    double elapsedMs = 0;  // from the first request to the last
    double rttMinMs = 0;
    double rttMaxMs = 0;
    double rttSumMs = 0;
    double rttSquaresMs = 0;  // sum of the squared round trips, for the deviation
};

// Writes a tally in the layout of iputils "ping -q", so that the same readers serve both.
std::string FormatPingSummary(const std::string& address, const EchoTally& tally);

// Writes an address in the layout of an "ipconfig" IPv4 line.
std::string FormatIpconfig(const std::string& ownAddress);

}  // namespace tarn
