// Time of a discovery of one speaker among six candidates of which five are silent, and of an
// address sweep of a silent /24, both across network namespaces, each beside the sum of the
// time-outs it waits for. Needs root; prints the reason and ends when namespaces cannot be made.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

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
    Config config;
    config.wifiModulePort = 80;
    config.httpConnectTimeoutMs = 500;
    LinuxNetworkFacts facts({0.2, 0.3, "/proc/net/arp"});
    CWifiUpdater updater(config, Clock::Real(), facts);
    updater.PingHost(lan.Address(50));  // the speaker's entry in the ARP table
    // Five candidates whose MAC carries the prefix but that never answer.
    for (int host = 60; host < 65; ++host)
        lan.AddSilentNeighbour(host, "84:17:15:00:00:" + std::to_string(host));
    const auto start = std::chrono::steady_clock::now();
    const bool found = updater.DiscoverSpeakers();
    const double took = SecondsSince(start);
    const double bound = 5 * 3 * config.httpConnectTimeoutMs / 1000.0;
    std::printf(
        "discovery, 1 speaker among 6 candidates (5 silent): %.2f s  "
        "(sum of connection time-outs 5 x 3 x %.1f s = %.2f s; found: %s)\n",
        took, config.httpConnectTimeoutMs / 1000.0, bound, found ? "yes" : "no");
}

void SweepOfASilentSubnet(testing::NetnsLan& lan) {
    Config config;
    config.wifiModulePort = 80;
    const LinuxNetworkFacts::Options ping{0.2, 0.3, "/proc/net/arp"};
    LinuxNetworkFacts facts(ping);
    CWifiUpdater updater(config, Clock::Real(), facts);
    updater.EditSpeakers([&](SpeakerTable& table) {
        table.speakerIp[0] = lan.Address(200);
        table.speakerMac[0] = "84-17-15-00-00-c8";
    });
    const auto start = std::chrono::steady_clock::now();
    updater.StartAddressSweep();
    while (updater.sweepDone.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    updater.JoinSweep();
    const double took = SecondsSince(start);
    const double perPing = ping.echoIntervalS + ping.replyWaitS;  // two echoes, the last waited for
    std::printf(
        "sweep of a silent /24 (4 threads x 64 pings of 2 echoes): %.2f s  "
        "(time-outs per thread 64 x %.2f s = %.2f s; all 256 in a row %.2f s)\n",
        took, perPing, 64 * perPing, 256 * perPing);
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
    tarn::DiscoveryAmongSilentCandidates(lan);
    lan.StopModule();
    tarn::SweepOfASilentSubnet(lan);
    tarn::WaitForDetachedCommands();
    return 0;
}
