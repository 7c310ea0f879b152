#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "network/tool_output.h"

namespace tarn {

// ICMP echo requests to many IPv4 addresses at once over one unprivileged datagram socket
// (allowed where net.ipv4.ping_group_range holds one of the caller's groups). Replies are
// matched by sequence number and source address. The kernel's own verdict on an address that
// does not answer ARP (its neighbour entry failing, or "host unreachable" in the socket's error
// queue) ends that address at once, so a silent address costs the kernel's ARP time-out and
// nothing more.
class IcmpEcho {
  public:
    struct Timing {
        int echoes = 1;
        double intervalS = 1.0;   // between the requests to one address
        double replyWaitS = 1.0;  // after the last request, for its answer
    };
    using Done = std::function<void(std::size_t index, const EchoTally& tally)>;

    // Opens the socket; null with the errno in `error` when it cannot be made.
    static std::unique_ptr<IcmpEcho> Open(int& error);

    // True for the errors by which the system refuses datagram ICMP to this user, as opposed
    // to a lack of memory or descriptors.
    static bool IsRefusal(int error);

    ~IcmpEcho();
    IcmpEcho(const IcmpEcho&) = delete;
    IcmpEcho& operator=(const IcmpEcho&) = delete;

    // Echoes every address (network byte order) with the timing and calls `done` on the calling
    // thread as each ends: all answered, refused by the kernel or a router, or its wait over.
    void EchoEach(const std::vector<in_addr_t>& targets, const Timing& timing, const Done& done);

    // One request, not waited for: the kernel resolves the address's MAC all the same.
    bool SendOne(in_addr_t target);

  private:
    explicit IcmpEcho(int fd) : fd_(fd) {}
    bool Send(in_addr_t target, int sequence, int& error);

    int fd_;
};

}  // namespace tarn
