#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "common/log.h"
#include "network/linux_network_facts.h"
#include "network/wifi_updater.h"
#include "tests/network/netns_lan.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

using testing::NetnsLan;
using Way = LinuxNetworkFacts::EchoWay;

constexpr const char* kModuleMac = "84-17-15-00-2a-6b";

// The echo requests of the sweep, of "devices" and of PingHost go out from the process on a
// datagram ICMP socket, with the speaker's kernel answering across the veth pair.
class NetnsSweepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string reason = lan_.SetUp();
        if (!reason.empty()) GTEST_SKIP() << "skipped: " << reason;
        ASSERT_TRUE(lan_.EnterPc());
    }
    void TearDown() override { lan_.TearDown(); }

    // A sweep as the wizard starts it, for the module last seen at .50; the address it found.
    std::string Sweep(NetworkFacts& facts) {
        Config config;
        config.wifiModulePort = 80;
        CWifiUpdater updater(config, Clock::Real(), facts);
        updater.EditSpeakers([&](SpeakerTable& table) {
            table.speakerIp[0] = lan_.Address(50);
            table.speakerMac[0] = kModuleMac;
        });
        updater.StartAddressSweep();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!updater.sweepDone() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        updater.JoinSweep();
        if (!updater.sweepDone() || updater.sweepProgress() < 255) return "unfinished";
        const SpeakerTable table = updater.Speakers();
        return table.speakerMac[0] == kModuleMac ? table.speakerIp[0] : "";
    }

    // What `work` returns, run in a child process of an unprivileged user allowed `processes`
    // processes and threads in all, which a sweep by "ping" processes would exceed. The child
    // says which way its echoes went when it was not from the process.
    std::string UnderProcessLimit(rlim_t processes,
                                  const std::function<std::string(LinuxNetworkFacts&)>& work) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return "no pipe";
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            const rlimit limit{processes, processes};
            const gid_t nobody = 65534;
            std::string found = "cannot drop privileges";
            if (setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0 &&
                setrlimit(RLIMIT_NPROC, &limit) == 0) {
                LinuxNetworkFacts facts;
                found = work(facts);
                if (facts.LastEchoWay() != Way::kDatagramIcmp) found += " (by ping processes)";
            }
            const ssize_t written = write(pipeEnds[1], found.data(), found.size());
            _exit(written == static_cast<ssize_t>(found.size()) ? 0 : 1);
        }
        close(pipeEnds[1]);
        if (child < 0) {
            close(pipeEnds[0]);
            return "no child";
        }
        // The child's end closes as it exits; a child that never gets there is ended by its pid.
        std::string found;
        char buffer[256];
        bool ended = false;
        pollfd entry{pipeEnds[0], POLLIN, 0};
        while (!ended && poll(&entry, 1, 120000) > 0) {
            const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
            if (got > 0) found.append(buffer, static_cast<std::size_t>(got));
            ended = got <= 0;
        }
        close(pipeEnds[0]);
        if (!ended) kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        return ended ? found : "the child hung";
    }

    NetnsLan lan_;
};

// Each address ends as "ping" would end it, or sooner where the kernel has given up on its
// ARP: with 200 ms between ARP requests a silent address is refused after 0.6 s, before the
// shipped wait of 2 s is over.
TEST_F(NetnsSweepTest, EachAddressEndsAsPingWouldOrAtTheKernelsVerdict) {
    ASSERT_TRUE(lan_.SetArpRetransMs(200));
    LinuxNetworkFacts facts;  // the shipped timing: two echoes a second apart, a second's wait
    struct Case {
        std::string address;
        std::string summary;
        bool all;
    };
    const Case cases[] = {
        {lan_.Address(50), "2 packets transmitted, 2 received, 0% packet loss", true},
        {lan_.Pc(), "2 packets transmitted, 2 received, 0% packet loss", true},
        {lan_.Address(99), " packets transmitted, 0 received, +1 errors, 100% packet loss", false},
        {lan_.Address(255), "1 packets transmitted, 0 received, +1 errors, 100% packet loss",
         false},  // a broadcast, which the kernel refuses at once
        {"10.213.0.256", "", false},
    };
    std::vector<std::string> addresses;
    for (const Case& c : cases) addresses.push_back(c.address);
    std::vector<NetworkFacts::PingResult> results(addresses.size());
    std::vector<int> calls(addresses.size(), 0);
    facts.PingEach(addresses, 2, [&](std::size_t i, const NetworkFacts::PingResult& result) {
        ASSERT_LT(i, results.size());
        results[i] = result;
        ++calls[i];
    });
    EXPECT_EQ(facts.LastEchoWay(), Way::kDatagramIcmp);
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(calls[i], 1) << c.address;
        EXPECT_NE(results[i].output.find(c.summary), std::string::npos) << c.address << ":\n"
                                                                        << results[i].output;
        EXPECT_EQ(results[i].allAnswered, c.all) << c.address;
        EXPECT_EQ(results[i].anyAnswered, c.all) << c.address;
    }
    EXPECT_TRUE(facts.Ping(lan_.Address(50), 4).allAnswered);
    EXPECT_FALSE(facts.Ping(lan_.Address(98), 1).anyAnswered);
}

// A whole silent /24 ends at the kernel's verdict, address by address, although the kernel
// sends only a few dozen of its "host unreachable" messages at once: the neighbour table's
// announcements of failed entries reach every sweep thread.
TEST_F(NetnsSweepTest, EverySilentAddressOfASweepEndsAtTheKernelsVerdict) {
    ASSERT_TRUE(lan_.SetArpRetransMs(200));
    ASSERT_TRUE(lan_.FlushPcNeighbours());
    LinuxNetworkFacts facts;
    Config config;
    CWifiUpdater updater(config, Clock::Real(), facts);
    updater.EditSpeakers([&](SpeakerTable& table) {
        table.speakerIp[0] = lan_.Address(50);
        table.speakerMac[0] = kModuleMac;
    });
    updater.StartAddressSweep();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!updater.sweepDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    updater.JoinSweep();
    ASSERT_TRUE(updater.sweepDone());
    EXPECT_EQ(updater.Speakers().speakerIp[0], lan_.Address(50));
    int unanswered = 0;
    for (int host = 2; host <= 254; ++host) {
        if (host == 50) continue;
        const std::string slot = updater.SweepSlot(host);
        if (slot.find("0 received, +1 errors, 100% packet loss") == std::string::npos) {
            ADD_FAILURE() << "." << host << " did not end at the kernel's verdict:\n" << slot;
            if (++unanswered == 3) break;
        }
    }
}

// A user allowed 16 processes and threads: the four sweep threads stay within it, where 64
// "ping" children each would not, and the module is found wherever it stands.
TEST_F(NetnsSweepTest, AShippedSweepUnderAProcessLimitOf16FindsTheModule) {
    int at = 50;
    for (int host : {2, 130, 254}) {
        SCOPED_TRACE(host);
        ASSERT_TRUE(lan_.MoveSpeaker(at, host));
        at = host;
        ASSERT_TRUE(lan_.FlushPcNeighbours());
        EXPECT_EQ(UnderProcessLimit(16, [&](LinuxNetworkFacts& facts) { return Sweep(facts); }),
                  lan_.Address(host));
    }
}

// "devices" with an empty neighbour table pings the whole /24 at once, and the wizard primes
// the table with echoes not waited for; under the same limit both fill the table, and the
// module is found in it.
TEST_F(NetnsSweepTest, AListingAndThePrimingUnderAProcessLimitOf16FindTheModule) {
    ASSERT_TRUE(lan_.MoveSpeaker(50, 100));
    ASSERT_TRUE(lan_.StartModule(TARN_WIFI_SIM_PATH, lan_.Address(100)));
    Config config;
    config.wifiModulePort = 80;
    config.httpConnectTimeoutMs = 1000;
    const Clock clock(10.0);  // the priming's 30 ms pauses, ten times shorter
    struct Case {
        const char* way;
        std::function<void(CWifiUpdater&)> fill;
    };
    const Case cases[] = {
        {"pings together", [](CWifiUpdater& updater) { updater.PingLocalSubnetTogether(); }},
        {"priming", [](CWifiUpdater& updater) { updater.PrimeLocalSubnet(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        ASSERT_TRUE(lan_.FlushPcNeighbours());
        const std::string found = UnderProcessLimit(16, [&](LinuxNetworkFacts& facts) {
            CWifiUpdater updater(config, clock, facts);
            updater.StartWork();
            if (updater.DiscoverSpeakers()) return std::string("found before the echoes");
            c.fill(updater);
            // The echoes of the priming are not waited for: the table fills as they resolve.
            for (int look = 0; look < 50; ++look) {
                if (updater.DiscoverSpeakers()) return updater.Speakers().speakerIp[0];
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return std::string("not found");
        });
        EXPECT_EQ(found, lan_.Address(100));
    }
}

// Where the system refuses datagram ICMP, the sweep falls back to "ping" processes, still
// finds the module, and the log says which way was taken.
TEST_F(NetnsSweepTest, WhereDatagramIcmpIsRefusedPingProcessesSweepAndTheLogSaysSo) {
    ASSERT_TRUE(lan_.MoveSpeaker(50, 77));
    ASSERT_TRUE(lan_.RefuseDatagramIcmp());
    testing::TempFolder folder;
    ASSERT_EQ(log::Open({folder.Path(), false}), "");
    LinuxNetworkFacts facts;
    const std::string found = Sweep(facts);
    const Way way = facts.LastEchoWay();
    log::Close();
    EXPECT_EQ(found, lan_.Address(77));
    EXPECT_EQ(way, Way::kPingProcesses);
    std::ifstream file(folder.File("tarn-update.log"));
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("datagram ICMP refused (Permission denied; see "
                              "net.ipv4.ping_group_range), falling back to ping processes"),
              std::string::npos)
        << text.str();
}

}  // namespace
}  // namespace tarn
