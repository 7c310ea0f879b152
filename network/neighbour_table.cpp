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

constexpr std::size_t kMacBytes = 6;
constexpr std::size_t kIpv4Bytes = 4;

std::string DottedIpv4(const std::uint8_t* bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

std::string DashMac(const std::uint8_t* bytes) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5]);
    return text;
}

// One RTM_NEWNEIGH message's body: the entry when it is a complete IPv4 one.
void ReadNeighbour(const std::uint8_t* body, std::size_t size,
                   std::vector<NeighbourEntry>& entries) {
    if (size < NLMSG_ALIGN(sizeof(ndmsg))) return;
    ndmsg header{};
    std::memcpy(&header, body, sizeof header);
    if (header.ndm_family != AF_INET || (header.ndm_state & kValidStates) == 0) return;
    const std::uint8_t* ip = nullptr;
    const std::uint8_t* mac = nullptr;
    std::size_t at = NLMSG_ALIGN(sizeof(ndmsg));
    while (at + sizeof(rtattr) <= size) {
        rtattr attribute{};
        std::memcpy(&attribute, body + at, sizeof attribute);
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > size - at) return;
        const std::uint8_t* value = body + at + RTA_LENGTH(0);
        const std::size_t length = attribute.rta_len - RTA_LENGTH(0);
        if (attribute.rta_type == NDA_DST && length == kIpv4Bytes) ip = value;
        if (attribute.rta_type == NDA_LLADDR && length == kMacBytes) mac = value;
        at += RTA_ALIGN(attribute.rta_len);
    }
    if (ip && mac) entries.push_back({DottedIpv4(ip), DashMac(mac)});
}

}  // namespace

NeighbourDumpPart ReadNeighbourMessages(const std::uint8_t* data, std::size_t size,
                                        std::vector<NeighbourEntry>& entries) {
    std::size_t at = 0;
    while (at + sizeof(nlmsghdr) <= size) {
        nlmsghdr header{};
        std::memcpy(&header, data + at, sizeof header);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - at)
            return NeighbourDumpPart::kError;
        if (header.nlmsg_type == NLMSG_DONE) return NeighbourDumpPart::kDone;
        if (header.nlmsg_type == NLMSG_ERROR) return NeighbourDumpPart::kError;
        if (header.nlmsg_type == RTM_NEWNEIGH)
            ReadNeighbour(data + at + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN, entries);
        at += NLMSG_ALIGN(header.nlmsg_len);
    }
    return at == size ? NeighbourDumpPart::kMore : NeighbourDumpPart::kError;
}

std::optional<std::vector<NeighbourEntry>> ReadNeighbourTable() {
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
    std::optional<std::vector<NeighbourEntry>> entries;
    if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) == static_cast<ssize_t>(request.header.nlmsg_len)) {
        std::vector<NeighbourEntry> read;
        // A dump message never exceeds a page; 32 KiB holds several at once.
        alignas(nlmsghdr) static thread_local std::uint8_t buffer[32768];
        for (;;) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            const NeighbourDumpPart part =
                ReadNeighbourMessages(buffer, static_cast<std::size_t>(got), read);
            if (part == NeighbourDumpPart::kError) break;
            if (part == NeighbourDumpPart::kDone) {
                entries = std::move(read);
                break;
            }
        }
    }
    close(fd);
    return entries;
}

}  // namespace tarn
