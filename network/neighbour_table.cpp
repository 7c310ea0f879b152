#include "network/neighbour_table.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace tarn {
namespace {

// The states in which the kernel holds the MAC valid; /proc/net/arp marks them complete.
constexpr std::uint16_t kValidStates =
    NUD_PERMANENT | NUD_NOARP | NUD_REACHABLE | NUD_PROBE | NUD_STALE | NUD_DELAY;

std::string DottedIpv4(const std::array<std::uint8_t, 4>& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

std::string DashMac(const std::array<std::uint8_t, 6>& bytes) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5]);
    return text;
}

// One RTM_NEWNEIGH message's body: the entry when it is an IPv4 one with its address.
void ReadNeighbour(const std::uint8_t* body, std::size_t size,
                   std::vector<NeighbourRecord>& records) {
    if (size < NLMSG_ALIGN(sizeof(ndmsg))) return;
    ndmsg header{};
    std::memcpy(&header, body, sizeof header);
    if (header.ndm_family != AF_INET) return;
    NeighbourRecord record;
    record.state = header.ndm_state;
    bool hasIp = false;
    std::size_t at = NLMSG_ALIGN(sizeof(ndmsg));
    while (at + sizeof(rtattr) <= size) {
        rtattr attribute{};
        std::memcpy(&attribute, body + at, sizeof attribute);
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > size - at) return;
        const std::uint8_t* value = body + at + RTA_LENGTH(0);
        const std::size_t length = attribute.rta_len - RTA_LENGTH(0);
        if (attribute.rta_type == NDA_DST && length == record.ip.size()) {
            std::memcpy(record.ip.data(), value, length);
            hasIp = true;
        }
        if (attribute.rta_type == NDA_LLADDR && length == record.mac.size()) {
            std::memcpy(record.mac.data(), value, length);
            record.hasMac = true;
        }
        at += RTA_ALIGN(attribute.rta_len);
    }
    if (hasIp) records.push_back(record);
}

}  // namespace

NeighbourDumpPart ReadNeighbourRecords(const std::uint8_t* data, std::size_t size,
                                       std::vector<NeighbourRecord>& records) {
    std::size_t at = 0;
    while (at + sizeof(nlmsghdr) <= size) {
        nlmsghdr header{};
        std::memcpy(&header, data + at, sizeof header);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - at)
            return NeighbourDumpPart::kError;
        if (header.nlmsg_type == NLMSG_DONE) return NeighbourDumpPart::kDone;
        if (header.nlmsg_type == NLMSG_ERROR) return NeighbourDumpPart::kError;
        if (header.nlmsg_type == RTM_NEWNEIGH)
            ReadNeighbour(data + at + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN, records);
        at += NLMSG_ALIGN(header.nlmsg_len);
    }
    return at == size ? NeighbourDumpPart::kMore : NeighbourDumpPart::kError;
}

NeighbourDumpPart ReadNeighbourMessages(const std::uint8_t* data, std::size_t size,
                                        std::vector<NeighbourEntry>& entries) {
    std::vector<NeighbourRecord> records;
    const NeighbourDumpPart part = ReadNeighbourRecords(data, size, records);
    for (const NeighbourRecord& record : records)
        if ((record.state & kValidStates) != 0 && record.hasMac)
            entries.push_back({DottedIpv4(record.ip), DashMac(record.mac)});
    return part;
}

std::optional<std::vector<NeighbourRecord>> DumpNeighbourRecords() {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return std::nullopt;
    // The kernel answers at once; the bound only keeps a broken answer from holding a sweep.
    const timeval bound{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    struct {
        nlmsghdr header;
        ndmsg body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ndm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<std::vector<NeighbourRecord>> records;
    if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) == static_cast<ssize_t>(request.header.nlmsg_len)) {
        std::vector<NeighbourRecord> read;
        // A dump message never exceeds a page; 32 KiB holds several at once.
        alignas(nlmsghdr) static thread_local std::uint8_t buffer[32768];
        for (;;) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            const NeighbourDumpPart part =
                ReadNeighbourRecords(buffer, static_cast<std::size_t>(got), read);
            if (part == NeighbourDumpPart::kError) break;
            if (part == NeighbourDumpPart::kDone) {
                records = std::move(read);
                break;
            }
        }
    }
    close(fd);
    return records;
}

std::optional<std::vector<NeighbourEntry>> ReadNeighbourTable() {
    const std::optional<std::vector<NeighbourRecord>> records = DumpNeighbourRecords();
    if (!records) return std::nullopt;
    std::vector<NeighbourEntry> entries;
    for (const NeighbourRecord& record : *records)
        if ((record.state & kValidStates) != 0 && record.hasMac)
            entries.push_back({DottedIpv4(record.ip), DashMac(record.mac)});
    return entries;
}

}  // namespace tarn
