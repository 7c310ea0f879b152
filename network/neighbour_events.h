#pragma once

#include <netinet/in.h>

#include <memory>
#include <vector>

namespace tarn {

// The kernel's announcements of changes to its IPv4 neighbour table. The echo requests listen
// to them for the moment the kernel gives up on an address's ARP: its own "host unreachable"
// messages are rate-limited and reach only some of the senders of a sweep.
class NeighbourEvents {
  public:
    // Subscribed before anything is sent; null where no netlink socket can be had.
    static std::unique_ptr<NeighbourEvents> Open();

    ~NeighbourEvents();
    NeighbourEvents(const NeighbourEvents&) = delete;
    NeighbourEvents& operator=(const NeighbourEvents&) = delete;

    // Readable when announcements have arrived.
    int Fd() const { return fd_; }

    // The addresses (network order) whose entries failed since the last call, read without
    // waiting. Where announcements were lost to a full buffer, every failed entry of the table.
    std::vector<in_addr_t> TakeFailed();

  private:
    explicit NeighbourEvents(int fd) : fd_(fd) {}

    int fd_;
};

}  // namespace tarn
