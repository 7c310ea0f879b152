// Time of a discovery of one speaker among six candidates of which five are silent, beside the
// sum of the time-outs it waits for, and of the address sweep beside fping and arp-scan on the
// same lab, all across network namespaces. Needs root; prints the reason and ends when namespaces
// cannot be made.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "network/console_command.h"
#include "network/linux_network_facts.h"
#include "network/wifi_updater.h"
#include "tests/network/netns_lan.h"

namespace tarn {
namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DiscoveryAmongSilentCandidates(testing::NetnsLan& lan) {
    Config config;  // the shipped HTTP time-outs
    config.wifiModulePort = 80;
    LinuxNetworkFacts facts;
    CWifiUpdater updater(config, Clock::Real(), facts);
    updater.PingHost(lan.Address(50));  // the speaker's entry in the ARP table
    // Five candidates whose MAC carries the prefix but that never answer.
    for (int host = 60; host < 65; ++host)
        lan.AddSilentNeighbour(host, "84:17:15:00:00:" + std::to_string(host));
    const auto start = std::chrono::steady_clock::now();
    const bool found = updater.DiscoverSpeakers();
    const double took = SecondsSince(start);
    std::printf(
        "discovery, 1 speaker among 6 candidates (5 silent): %.2f s  (bound: connection tests of "
        "1 + 1.5 + 2 s = 4.5 s; one candidate after another with the %.0f s connection time-out: "
        "5 x 3 x %.0f s = %.0f s; found: %s)\n",
        took, config.httpConnectTimeoutMs / 1000.0, config.httpConnectTimeoutMs / 1000.0,
        15 * config.httpConnectTimeoutMs / 1000.0, found ? "yes" : "no");
}

// What "devices" does with an empty ARP table: a first look, the pings that fill the table,
// a second look; beside the wizard's paced priming that it used before.
void ListingWithAnEmptyArpTable(testing::NetnsLan& lan) {
    Config config;
    config.wifiModulePort = 80;
    LinuxNetworkFacts facts;
    {
        lan.FlushPcNeighbours();
        CWifiUpdater updater(config, Clock::Real(), facts);
        const auto start = std::chrono::steady_clock::now();
        updater.DiscoverSpeakers();
        int answered = 0;
        updater.PingLocalSubnetTogether(answered);
        const bool found = updater.DiscoverSpeakers();
        std::printf("devices-style listing, empty ARP table, pings together: %.2f s  (found: %s)\n",
                    SecondsSince(start), found ? "yes" : "no");
    }
    {
        lan.FlushPcNeighbours();
        CWifiUpdater updater(config, Clock::Real(), facts);
        const auto start = std::chrono::steady_clock::now();
        updater.DiscoverSpeakers();
        updater.PrimeLocalSubnet();
        WaitForDetachedCommands();
        const bool found = updater.DiscoverSpeakers();
        std::printf(
            "  the same with the paced priming (255 x 30 ms, then the last echoes): %.2f s  "
            "(found: %s)\n",
            SecondsSince(start), found ? "yes" : "no");
    }
}

double TimeCommand(const std::vector<std::string>& argv, std::string& output) {
    const auto start = std::chrono::steady_clock::now();
    output = RunConsoleCommand(argv);
    return SecondsSince(start);
}

// The shipped sweep (pings of two echoes a second apart, a second's wait) of a /24 where only
// the speaker's address answers, beside two tools that sweep the same lab: fping (ICMP, no
// privileges needed) and arp-scan (raw ARP, needs root).
void SweepBesideOtherTools(testing::NetnsLan& lan) {
    Config config;
    config.wifiModulePort = 80;
    LinuxNetworkFacts facts;  // the shipped options
    CWifiUpdater updater(config, Clock::Real(), facts);
    updater.EditSpeakers([&](SpeakerTable& table) {
        table.speakerIp[0] = lan.Address(200);  // where it was before
        table.speakerMac[0] = "84-17-15-00-2a-6b";
    });
    const auto start = std::chrono::steady_clock::now();
    updater.StartAddressSweep();
    while (!updater.sweepDone()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    updater.JoinSweep();
    const double sweep = SecondsSince(start);
    const bool found = updater.Speakers().speakerIp[0] == lan.Address(50);
    std::printf(
        "sweep of a /24 with one host, shipped timing: %.2f s  (bound 10 s; found the module: "
        "%s; one ping after another in each of 4 threads would take 64 x 2 s = 128 s)\n",
        sweep, found ? "yes" : "no");

    const std::string subnet = lan.Prefix() + "0/24";
    std::string output;
    const double fping = TimeCommand({"fping", "-a", "-q", "-g", subnet}, output);
    const bool fpingRan = output.find(lan.Address(50)) != std::string::npos;
    const double arpScan = TimeCommand({"arp-scan", "-q", "-I", lan.PcLink(), subnet}, output);
    const bool arpScanRan = output.find(lan.Address(50)) != std::string::npos;
    std::printf("fping -a -q -g %s: %.2f s%s  sweep/fping %.2f\n", subnet.c_str(), fping,
                fpingRan ? "" : " (did not list the module: missing?)", sweep / fping);
    std::printf("arp-scan -q -I %s %s: %.2f s%s  sweep/arp-scan %.2f\n", lan.PcLink().c_str(),
                subnet.c_str(), arpScan, arpScanRan ? "" : " (did not list the module: missing?)",
                sweep / arpScan);
}

}  // namespace
}  // namespace tarn

int main() {
    tarn::testing::NetnsLan lan;
    const std::string reason = lan.SetUp();
    if (!reason.empty()) {
        std::printf("network benchmarks skipped: %s\n", reason.c_str());
        return 0;
    }
    if (!lan.EnterPc() || !lan.StartModule(TARN_WIFI_SIM_PATH, lan.Address(50))) {
        std::printf("network benchmarks skipped: the simulated module did not start\n");
        return 0;
    }
    tarn::ListingWithAnEmptyArpTable(lan);  // before the silent candidates are added
    tarn::DiscoveryAmongSilentCandidates(lan);
    lan.StopModule();
    tarn::SweepBesideOtherTools(lan);
    tarn::WaitForDetachedCommands();
    return 0;
}
