#pragma once

#include <string>

namespace tarn {

// What the network code needs to know about the local network. The platform answers it with
// its own tools; tests and the demo answer it with a simulated LAN.
class NetworkFacts {
  public:
    struct PingResult {
        bool allAnswered = false;
        std::string output;  // what the tool printed, kept in the sweep slots
    };

    virtual ~NetworkFacts() = default;

    // Sends `echoes` echo requests to a dotted IPv4 address and waits for the answers.
    virtual PingResult Ping(const std::string& address, int echoes) = 0;

    // The ARP table in the layout of "arp -a".
    virtual std::string ArpTableText() = 0;

    // The machine's first IPv4 address in the layout of "ipconfig".
    virtual std::string IpconfigText() = 0;

    // One echo request to a dotted IPv4 address, not waited for.
    virtual void SendEcho(const std::string& address) = 0;
};

}  // namespace tarn
