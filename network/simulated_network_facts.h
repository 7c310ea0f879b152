#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "network/network_facts.h"
#include "network/tool_output.h"

namespace tarn {

// A simulated LAN for tests and the demo: a fixed ARP table, an own address, and the
// addresses that answer pings. Safe to use from several threads.
class SimulatedNetworkFacts : public NetworkFacts {
  public:
    explicit SimulatedNetworkFacts(std::string ownAddress = "127.0.0.1")
        : ownAddress_(std::move(ownAddress)) {}

    void SetArpEntries(std::vector<NeighbourEntry> entries);
    void SetAnswering(std::set<std::string> addresses);
    // Entries that appear in the ARP table only once their address has been pinged.
    void SetHiddenUntilPinged(std::vector<NeighbourEntry> entries);

    PingResult Ping(const std::string& address, int echoes) override;
    std::vector<NeighbourEntry> Neighbours() override;
    std::string ArpTableText() override;
    std::string IpconfigText() override;
    void SendEcho(const std::string& address) override;

    int PingCount() const;
    std::vector<std::string> Pinged() const;
    int EchoCount() const;
    std::vector<std::string> Echoed() const;

  private:
    void Reveal(const std::string& address);

    mutable std::mutex mutex_;
    std::string ownAddress_;
    std::vector<NeighbourEntry> entries_;
    std::vector<NeighbourEntry> hidden_;
    std::set<std::string> answering_;
    int pings_ = 0;
    std::vector<std::string> pinged_;
    std::vector<std::string> echoed_;
};

}  // namespace tarn
