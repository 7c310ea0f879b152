/*
 * Answers the network questions from lists held in memory. The setters fill the lists, Ping and
 * SendEcho move matching hidden entries into the visible table, and Neighbours and ArpTableText
 * show that table. One mutex guards the lists and the counter, and each public method defined here
 * holds it while it works.
 */
#include "network/simulated_network_facts.h"

#include "network/ipv4.h"

namespace tarn {

void SimulatedNetworkFacts::SetArpEntries(std::vector<NeighbourEntry> entries) {
    std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
}

void SimulatedNetworkFacts::SetAnswering(std::set<std::string> addresses) {
    std::lock_guard lock(mutex_);
    answering_ = std::move(addresses);
}

void SimulatedNetworkFacts::SetHiddenUntilPinged(std::vector<NeighbourEntry> entries) {
    std::lock_guard lock(mutex_);
    hidden_ = std::move(entries);
}

// Takes no lock itself: the caller must hold mutex_, which is not recursive. Moves every hidden
// entry with this address and goes on from the iterator that erase returns, since the old one is
// invalid.
void SimulatedNetworkFacts::Reveal(const std::string& address) {
    for (auto it = hidden_.begin(); it != hidden_.end();) {
        if (it->ip == address) {
            entries_.push_back(*it);
            it = hidden_.erase(it);
        } else {
            ++it;
        }
    }
}

NetworkFacts::PingResult SimulatedNetworkFacts::Ping(const std::string& address, int echoes) {
    std::lock_guard lock(mutex_);
    // Counted before the address check, so a malformed address is recorded too, unlike in
    // SendEcho.
    ++pings_;
    pinged_.push_back(address);
    PingResult result;
    if (!IsDottedIpv4(address)) return result;
    // Done whether or not the host answers, so a silent host still shows up in the table.
    Reveal(address);
    result.allAnswered = answering_.count(address) != 0;
    result.anyAnswered = result.allAnswered;
    const std::string received = result.allAnswered ? std::to_string(echoes) : "0";
    result.output = std::to_string(echoes) + " packets transmitted, " + received + " received";
    return result;
}

std::vector<NeighbourEntry> SimulatedNetworkFacts::Neighbours() {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::string SimulatedNetworkFacts::ArpTableText() {
    std::lock_guard lock(mutex_);
    return FormatArpTable(ownAddress_, entries_);
}

std::string SimulatedNetworkFacts::IpconfigText() {
    std::lock_guard lock(mutex_);
    return FormatIpconfig(ownAddress_);
}

void SimulatedNetworkFacts::SendEcho(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (!IsDottedIpv4(address)) return;
    echoed_.push_back(address);
    Reveal(address);
}

int SimulatedNetworkFacts::PingCount() const {
    std::lock_guard lock(mutex_);
    return pings_;
}

std::vector<std::string> SimulatedNetworkFacts::Pinged() const {
    std::lock_guard lock(mutex_);
    return pinged_;
}

int SimulatedNetworkFacts::EchoCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(echoed_.size());
}

std::vector<std::string> SimulatedNetworkFacts::Echoed() const {
    std::lock_guard lock(mutex_);
    return echoed_;
}

}  // namespace tarn
