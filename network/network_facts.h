#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "network/tool_output.h"

namespace tarn {

// What the network code needs to know about the local network. The platform answers it with
// its own tools; tests and the demo answer it with a simulated LAN.
class NetworkFacts {
  public:
    struct PingResult {
        bool allAnswered = false;
        bool anyAnswered = false;  // at least one echo came back: the host is there
        std::string output;        // what the tool printed, kept in the sweep slots
        int startError = 0;        // the errno of a ping program that could not be started
        bool stopped = false;      // a ping program that did not end in time, killed
    };

    virtual ~NetworkFacts() = default;

    // Sends `echoes` echo requests to a dotted IPv4 address and waits for the answers.
    virtual PingResult Ping(const std::string& address, int echoes) = 0;

    // Pings every address with `echoes` echo requests at the same time and calls `done` on the
    // calling thread as each one ends, in the order they end. The default pings one by one.
    using PingDone = std::function<void(std::size_t index, const PingResult& result)>;
    virtual void PingEach(const std::vector<std::string>& addresses, int echoes,
                          const PingDone& done) {
        for (std::size_t i = 0; i < addresses.size(); ++i) done(i, Ping(addresses[i], echoes));
    }

    // The complete entries of the neighbour table as they stand now.
    virtual std::vector<NeighbourEntry> Neighbours() = 0;

    // The ARP table in the layout of "arp -a".
    virtual std::string ArpTableText() = 0;

    // The machine's first IPv4 address in the layout of "ipconfig".
    virtual std::string IpconfigText() = 0;

    // One echo request to a dotted IPv4 address, not waited for.
    virtual void SendEcho(const std::string& address) = 0;
};

}  // namespace tarn
