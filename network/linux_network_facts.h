#pragma once

#include <string>
#include <vector>

#include "network/network_facts.h"

namespace tarn {

// Network facts on Linux: iputils "ping", the kernel's neighbour table over rtnetlink and the
// interface list.
class LinuxNetworkFacts : public NetworkFacts {
  public:
    struct Options {
        double echoIntervalS = 1.0;  // pause between echo requests (below 0.2 needs root)
        double replyWaitS = 1.0;     // how long to wait for each answer
        std::string arpPath = "/proc/net/arp";  // read where rtnetlink cannot be asked
    };

    LinuxNetworkFacts() = default;
    explicit LinuxNetworkFacts(Options options) : options_(std::move(options)) {}

    PingResult Ping(const std::string& address, int echoes) override;
    void PingEach(const std::vector<std::string>& addresses, int echoes,
                  const PingDone& done) override;
    std::vector<NeighbourEntry> Neighbours() override;
    std::string ArpTableText() override;
    std::string IpconfigText() override;
    void SendEcho(const std::string& address) override;

    // The first IPv4 address of an interface that is up and not a loopback; empty when none.
    static std::string OwnIpv4();

  private:
    std::vector<std::string> PingArgv(const std::string& address, int echoes) const;
    static PingResult Read(const std::string& output, int echoes);

    Options options_;
};

}  // namespace tarn
