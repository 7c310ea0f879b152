#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "network/console_command.h"
#include "network/http_client.h"
#include "network/ipv4.h"
#include "network/linux_network_facts.h"
#include "network/wifi_updater.h"
#include "tests/network/netns_lan.h"
#include "tests/support/network_probe.h"

namespace tarn {
namespace {

using testing::NetnsLan;

// The tool in its own namespace finds the simulated module across a veth pair through the
// real ARP table, real pings and real HTTP.
class NetnsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string reason = lan_.SetUp();
        if (!reason.empty()) GTEST_SKIP() << "skipped: " << reason;
        ASSERT_TRUE(lan_.EnterPc());
        config_.wifiModulePort = 80;
        config_.httpConnectTimeoutMs = 1000;
        config_.httpStallTimeoutMs = 3000;
        updater_ = std::make_unique<CWifiUpdater>(config_, clock_, facts_);
    }
    void TearDown() override {
        updater_.reset();
        WaitForDetachedCommands();
        lan_.TearDown();
    }

    NetnsLan lan_;
    Clock clock_{10.0};
    Config config_;
    LinuxNetworkFacts facts_{LinuxNetworkFacts::Options{0.2, 0.3, "/proc/net/arp"}};
    std::unique_ptr<CWifiUpdater> updater_;
};

TEST_F(NetnsTest, DiscoveryThroughTheRealArpTable) {
    ASSERT_TRUE(lan_.StartModule(TARN_WIFI_SIM_PATH, lan_.Address(50)));
    EXPECT_EQ(LinuxNetworkFacts::OwnIpv4(), lan_.Pc());
    ASSERT_TRUE(lan_.FlushPcNeighbours());
    EXPECT_FALSE(updater_->DiscoverSpeakers()) << "nothing is in the ARP table yet";

    EXPECT_EQ(updater_->PrimeLocalSubnet(), 0);
    EXPECT_EQ(updater_->SubnetPrefix(), " " + lan_.Prefix());
    WaitForDetachedCommands();
    ASSERT_TRUE(updater_->DiscoverSpeakers()) << updater_->WifiLog();
    const SpeakerTable table = updater_->Speakers();
    EXPECT_EQ(table.speakerIp[0], lan_.Address(50));
    EXPECT_EQ(table.speakerMac[0], "84-17-15-00-2a-6b");
    EXPECT_EQ(table.speakerName[0], u"Tarn Netns");
    EXPECT_EQ(table.speakerWifiVersion[0], (std::array<std::uint8_t, 4>{1, 2, 0, 1}));
    EXPECT_EQ(updater_->speakerCount(), 1);

    EXPECT_TRUE(updater_->PingHost(lan_.Address(50)));
    EXPECT_FALSE(updater_->PingHost(lan_.Address(99)));
    EXPECT_FALSE(updater_->PingHost("-c 1"));
}

TEST_F(NetnsTest, ASilentHostTimesOut) {
    ASSERT_TRUE(lan_.AddSilentNeighbour(60, "84:17:15:00:00:3c"));
    Config config = config_;
    config.httpConnectTimeoutMs = 300;
    CHttpClient client(config);
    std::u16string text = u"stale";
    EXPECT_EQ(client.Request("GET", "http://" + lan_.Address(60) + "/index.asp", "", text),
              kHttpTimedOut);
    EXPECT_EQ(text, u"");
    EXPECT_FALSE(CanConnect(lan_.Address(60), 80, 300));
}

TEST_F(NetnsTest, ASweepFindsTheModuleAtItsNewAddress) {
    ASSERT_TRUE(lan_.StartModule(TARN_WIFI_SIM_PATH, lan_.Address(50)));
    ASSERT_TRUE(updater_->PingHost(lan_.Address(50)));
    ASSERT_TRUE(updater_->DiscoverSpeakers());

    // The module restarts at another address of the subnet; the pc's old entry has expired.
    lan_.StopModule();
    ASSERT_TRUE(lan_.MoveSpeaker(50, 77));
    ASSERT_TRUE(lan_.StartModule(TARN_WIFI_SIM_PATH, lan_.Address(77)));
    ASSERT_TRUE(lan_.FlushPcNeighbours());
    EXPECT_FALSE(updater_->StatusPageIsBack());

    updater_->StartAddressSweep();
    NetworkProbe::abortUpdate(*updater_) = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (!updater_->sweepDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    updater_->JoinSweep();
    ASSERT_TRUE(updater_->sweepDone());
    EXPECT_GE(updater_->sweepProgress(), 255);  // thread A reads the ARP table from 255 on
    EXPECT_FALSE(updater_->abortUpdate());
    const SpeakerTable table = updater_->Speakers();
    EXPECT_EQ(table.speakerIp[0], lan_.Address(77));
    EXPECT_EQ(table.speakerMac[0], "84-17-15-00-2a-6b");
    EXPECT_TRUE(updater_->StatusPageIsBack());
}

// Five dead candidates carrying the modules' prefix stand in the ARP table beside the speaker.
// With the shipped HTTP time-outs, asking them one after another would hold discovery for
// 5 x 3 x 10 s; asked together with short connection tests, it ends within seconds.
TEST_F(NetnsTest, DiscoveryAmongDeadCandidatesEndsWithinItsBound) {
    ASSERT_TRUE(lan_.StartModule(TARN_WIFI_SIM_PATH, lan_.Address(50)));
    ASSERT_TRUE(updater_->PingHost(lan_.Address(50)));
    for (int host = 20; host < 25; ++host)
        ASSERT_TRUE(lan_.AddSilentNeighbour(host, "84:17:15:00:01:" + std::to_string(host)));
    Config shipped = config_;
    shipped.httpConnectTimeoutMs = Config{}.httpConnectTimeoutMs;
    shipped.httpStallTimeoutMs = Config{}.httpStallTimeoutMs;
    CWifiUpdater updater(shipped, Clock::Real(), facts_);

    std::atomic<bool> found{false}, finished{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread discovery([&] {
        found = updater.DiscoverSpeakers();
        finished = true;
    });
    // A wait far below the 150 s of one candidate after another, and far above the few seconds
    // expected: it tells the two apart without timing the machine.
    const auto deadline = start + std::chrono::seconds(60);
    while (!finished.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool inBound = finished.load();
    discovery.join();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("discovery among 5 dead candidates: %.1f s\n", took);
    EXPECT_TRUE(inBound) << "took " << took << " s";
    ASSERT_TRUE(found.load()) << updater.WifiLog();
    EXPECT_EQ(updater.speakerCount(), 1);
    const SpeakerTable table = updater.Speakers();
    EXPECT_EQ(table.speakerIp[0], lan_.Address(50));
    EXPECT_EQ(table.speakerName[0], u"Tarn Netns");
    // Each dead candidate still shows its three failed attempts in the log.
    const std::string log = updater.WifiLog();
    int disconnects = 0;
    for (auto at = log.find("BLIndex disconnect"); at != std::string::npos;
         at = log.find("BLIndex disconnect", at + 1))
        ++disconnects;
    EXPECT_EQ(disconnects, 15) << log;
}

// The sweep as shipped (two echoes a second apart, a second's wait) in a neighbour table
// crowded past the kernel's threshold, where the module's entry is dropped as soon as its ping
// has ended, as the kernel's clean-up may do: the module answers at a low, middle and high
// address of each sweep thread's block and is found every time.
TEST_F(NetnsTest, AShippedSweepFindsTheModuleAtEveryPositionInACrowdedTable) {
    LinuxNetworkFacts shipped;
    int at = 50;
    for (int host : {2, 32, 63, 64, 96, 127, 128, 160, 191, 192, 224, 254}) {
        SCOPED_TRACE(host);
        ASSERT_TRUE(lan_.MoveSpeaker(at, host));
        at = host;
        ASSERT_TRUE(lan_.FlushPcNeighbours());
        ASSERT_TRUE(lan_.AddStaleNeighbours(140));
        EXPECT_GT(shipped.Neighbours().size(), 128u);

        CWifiUpdater updater(config_, Clock::Real(), shipped);
        updater.EditSpeakers([&](SpeakerTable& table) {
            table.speakerIp[0] = lan_.Address(50);  // where it was before its restart
            table.speakerMac[0] = "84-17-15-00-2a-6b";
        });
        const auto start = std::chrono::steady_clock::now();
        updater.StartAddressSweep();
        std::atomic<bool> forgotten{false};
        std::thread cleanUp([&] {
            while (updater.SweepSlot(host).find("packets transmitted") == std::string::npos &&
                   !updater.sweepDone())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            forgotten = lan_.ForgetPcNeighbour(host);
        });
        const auto deadline = start + std::chrono::minutes(2);
        while (!updater.sweepDone() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        updater.JoinSweep();
        cleanUp.join();
        EXPECT_TRUE(forgotten.load());
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(updater.sweepDone());
        EXPECT_GE(updater.sweepProgress(), 255);  // the table is read from 255 on
        const SpeakerTable table = updater.Speakers();
        EXPECT_EQ(table.speakerIp[0], lan_.Address(host)) << "sweep took " << took << " s";
        EXPECT_EQ(table.speakerMac[0], "84-17-15-00-2a-6b");
        EXPECT_EQ(shipped.LastEchoWay(), LinuxNetworkFacts::EchoWay::kDatagramIcmp);
        std::printf("sweep with the module at .%d: %.1f s\n", host, took);
    }
}

}  // namespace
}  // namespace tarn
