#include "network/neighbour_events.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "network/neighbour_table.h"

namespace tarn {
namespace {

// Room for a /24's announcements at once (each entry changes twice), where the system allows.
constexpr int kReceiveBytes = 1 << 20;

in_addr_t Address(const NeighbourRecord& record) {
    in_addr_t address = 0;
    std::memcpy(&address, record.ip.data(), sizeof address);
    return address;
}

}  // namespace

std::unique_ptr<NeighbourEvents> NeighbourEvents::Open() {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return nullptr;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBytes, sizeof kReceiveBytes);
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups = RTMGRP_NEIGH;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<NeighbourEvents>(new NeighbourEvents(fd));
}

NeighbourEvents::~NeighbourEvents() {
    close(fd_);
}

std::vector<in_addr_t> NeighbourEvents::TakeFailed() {
    std::vector<NeighbourRecord> records;
    bool lost = false;
    alignas(nlmsghdr) static thread_local std::uint8_t buffer[32768];
    for (;;) {
        const ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == ENOBUFS) {
            lost = true;
            continue;
        }
        if (got <= 0) break;
        ReadNeighbourRecords(buffer, static_cast<std::size_t>(got), records);
    }
    if (lost) {
        records.clear();
        if (auto table = DumpNeighbourRecords()) records = *std::move(table);
    }
    std::vector<in_addr_t> failed;
    for (const NeighbourRecord& record : records)
        if (record.state & NUD_FAILED) failed.push_back(Address(record));
    return failed;
}

}  // namespace tarn
