// Time of a discovery of one speaker among six candidates of which five are silent, beside the
// sum of the time-outs it waits for, and of the address sweep beside the kernel's ARP time-out,
// fping and arp-scan on the same lab, all across network namespaces. Needs root; prints the reason
// and ends when namespaces cannot be made.
#include <arpa/inet.h>
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/console_command.h"
#include "network/icmp_echo.h"
#include "network/linux_network_facts.h"
#include "network/wifi_updater.h"
#include "tests/network/netns_lan.h"

namespace tarn {
namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int CountEntries(const char* folder) {
    DIR* listing = opendir(folder);
    if (!listing) return 0;
    int count = 0;
    while (const dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') ++count;
    closedir(listing);
    return count;
}

// Children of every thread of this process: "ping" programs are started by the sweep threads.
int CountChildren() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream children(std::string("/proc/self/task/") + entry->d_name + "/children");
        for (std::string pid; children >> pid;) ++count;
    }
    closedir(tasks);
    return count;
}

// The most descriptors and children the process held while it ran, sampled every millisecond
// by a thread of its own (whose one open folder is left out of the count).
class PeakSampler {
  public:
    PeakSampler() : childrenBefore_(CountChildren()), thread_([this] { Run(); }) {}
    ~PeakSampler() { Stop(); }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int Descriptors() const { return descriptors_.load(); }
    // Children started while it ran (the module's simulator may be one already).
    int Children() const { return std::max(0, children_.load() - childrenBefore_); }

  private:
    void Run() {
        while (!stop_.load()) {
            descriptors_ = std::max(descriptors_.load(), CountEntries("/proc/self/fd") - 1);
            children_ = std::max(children_.load(), CountChildren());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<int> descriptors_{0};
    std::atomic<int> children_{0};
    const int childrenBefore_;
    std::thread thread_;
};

double CpuSecondsWithChildren() {
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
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
        PeakSampler peaks;
        const auto start = std::chrono::steady_clock::now();
        updater.DiscoverSpeakers();
        updater.PingLocalSubnetTogether();
        const bool found = updater.DiscoverSpeakers();
        const double took = SecondsSince(start);
        peaks.Stop();
        std::printf(
            "devices-style listing, empty ARP table, pings together: %.2f s  (at most %d "
            "descriptors and %d child processes; found: %s)\n",
            took, peaks.Descriptors(), peaks.Children(), found ? "yes" : "no");
    }
    {
        lan.FlushPcNeighbours();
        CWifiUpdater updater(config, Clock::Real(), facts);
        PeakSampler peaks;
        const auto start = std::chrono::steady_clock::now();
        updater.DiscoverSpeakers();
        updater.PrimeLocalSubnet();
        WaitForDetachedCommands();
        const bool found = updater.DiscoverSpeakers();
        const double took = SecondsSince(start);
        peaks.Stop();
        std::printf(
            "  the same with the paced priming (255 x 30 ms, then the last echoes): %.2f s  (at "
            "most %d descriptors and %d child processes; found: %s)\n",
            took, peaks.Descriptors(), peaks.Children(), found ? "yes" : "no");
    }
}

double TimeCommand(const std::vector<std::string>& argv, std::string& output) {
    const auto start = std::chrono::steady_clock::now();
    output = RunConsoleCommand(argv);
    return SecondsSince(start);
}

int ReadNeighbourSetting(const std::string& link, const std::string& name) {
    std::ifstream in("/proc/sys/net/ipv4/neigh/" + link + "/" + name);
    int value = 0;
    in >> value;
    return value;
}

// How long the kernel takes to give up on an address that does not answer ARP, measured with
// one echo that waits far longer.
double MeasuredArpVerdict(testing::NetnsLan& lan) {
    int error = 0;
    const std::unique_ptr<IcmpEcho> echo = IcmpEcho::Open(error);
    if (!echo) return 0;
    in_addr silent{};
    inet_pton(AF_INET, lan.Address(251).c_str(), &silent);
    const auto start = std::chrono::steady_clock::now();
    echo->EchoEach({silent.s_addr}, {1, 1.0, 30.0}, [](std::size_t, const EchoTally&) {});
    return SecondsSince(start);
}

struct SweepFigures {
    double seconds = 0;
    double cpu = 0;
    int descriptors = 0;
    int children = 0;
    bool found = false;
};

SweepFigures TimeSweep(testing::NetnsLan& lan) {
    Config config;
    config.wifiModulePort = 80;
    LinuxNetworkFacts facts;  // the shipped options
    CWifiUpdater updater(config, Clock::Real(), facts);
    updater.EditSpeakers([&](SpeakerTable& table) {
        table.speakerIp[0] = lan.Address(200);  // where it was before
        table.speakerMac[0] = "84-17-15-00-2a-6b";
    });
    lan.FlushPcNeighbours();
    SweepFigures figures;
    const double cpuBefore = CpuSecondsWithChildren();
    PeakSampler peaks;
    const auto start = std::chrono::steady_clock::now();
    updater.StartAddressSweep();
    while (!updater.sweepDone()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    updater.JoinSweep();
    figures.seconds = SecondsSince(start);
    peaks.Stop();
    figures.cpu = CpuSecondsWithChildren() - cpuBefore;
    figures.descriptors = peaks.Descriptors();
    figures.children = peaks.Children();
    figures.found = updater.Speakers().speakerIp[0] == lan.Address(50);
    return figures;
}

void PrintSweep(const char* way, const SweepFigures& f, double floor, int descriptorsBefore) {
    std::printf(
        "  sweep, %s: %.2f s = %.2f x floor  (CPU %.2f s, at most %d descriptors, %d before; %d "
        "child processes; found the module: %s)\n",
        way, f.seconds, f.seconds / floor, f.cpu, f.descriptors, descriptorsBefore, f.children,
        f.found ? "yes" : "no");
}

// The shipped sweep (two echoes a second apart, a second's wait) of a /24 where only the
// speaker's address answers, beside the kernel's floor for a silent address and two tools that
// sweep the same lab: fping (ICMP, no privileges needed) and arp-scan (raw ARP, needs root).
// At the lab's ARP settings and again with 200 ms between ARP requests.
void SweepBesideOtherTools(testing::NetnsLan& lan) {
    const std::string subnet = lan.Prefix() + "0/24";
    // The discovery's silent candidates would hold each sweep for its whole wait.
    for (int host = 60; host < 65; ++host) lan.ForgetPcNeighbour(host);
    for (int retransMs : {1000, 200}) {
        lan.SetArpRetransMs(retransMs);
        const int solicit = ReadNeighbourSetting(lan.PcLink(), "mcast_solicit");
        const int retrans = ReadNeighbourSetting(lan.PcLink(), "retrans_time_ms");
        lan.FlushPcNeighbours();
        const double measured = MeasuredArpVerdict(lan);
        const double floor = std::max(measured, solicit * retrans / 1000.0);
        std::printf(
            "a /24 with one host, mcast_solicit %d x retrans_time_ms %d: the kernel gives up on a "
            "silent address after %.2f s (measured %.2f s)\n",
            solicit, retrans, solicit * retrans / 1000.0, measured);
        const int before = CountEntries("/proc/self/fd") - 1;
        const SweepFigures datagram = TimeSweep(lan);
        PrintSweep("datagram ICMP from the process", datagram, floor, before);
        lan.RefuseDatagramIcmp();
        const SweepFigures processes = TimeSweep(lan);
        PrintSweep("ping processes (datagram ICMP refused)", processes, floor, before);
        lan.AllowDatagramIcmp();

        std::string output;
        lan.FlushPcNeighbours();
        const double fping = TimeCommand({"fping", "-a", "-q", "-g", subnet}, output);
        const bool fpingRan = output.find(lan.Address(50)) != std::string::npos;
        lan.FlushPcNeighbours();
        const double arpScan = TimeCommand({"arp-scan", "-q", "-I", lan.PcLink(), subnet}, output);
        const bool arpScanRan = output.find(lan.Address(50)) != std::string::npos;
        std::printf("  fping -a -q -g %s: %.2f s%s  sweep/fping %.2f\n", subnet.c_str(), fping,
                    fpingRan ? "" : " (did not list the module: missing?)",
                    datagram.seconds / fping);
        std::printf("  arp-scan -q -I %s %s: %.2f s%s  sweep/arp-scan %.2f\n", lan.PcLink().c_str(),
                    subnet.c_str(), arpScan,
                    arpScanRan ? "" : " (did not list the module: missing?)",
                    datagram.seconds / arpScan);
    }
    lan.SetArpRetransMs(1000);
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
