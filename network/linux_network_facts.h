#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "network/network_facts.h"

namespace tarn {

class IcmpEcho;

// Network facts on Linux: echo requests from the process on a datagram ICMP socket (iputils
// "ping" processes where the system refuses that socket), the kernel's neighbour table over
// rtnetlink and the interface list.
class LinuxNetworkFacts : public NetworkFacts {
  public:
    // How the last echo requests went out.
    enum class EchoWay { kNone, kDatagramIcmp, kPingProcesses };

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

    EchoWay LastEchoWay() const { return lastWay_.load(); }

  private:
    std::vector<std::string> PingArgv(const std::string& address, int echoes) const;
    static PingResult Read(const std::string& output, int echoes);
    // The datagram socket, or null (and the fallback logged) where it cannot be had.
    std::unique_ptr<IcmpEcho> OpenEcho();
    void PingEachByProcesses(const std::vector<std::string>& addresses, int echoes,
                             const PingDone& done);

    Options options_;
    std::atomic<EchoWay> lastWay_{EchoWay::kNone};
};

}  // namespace tarn
