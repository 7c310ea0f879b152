#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "network/console_command.h"
#include "network/http_client.h"
#include "network/ipv4.h"
#include "network/linux_network_facts.h"
#include "network/wifi_updater.h"
#include "tests/network/netns_lan.h"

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
    EXPECT_EQ(updater_->speakerCount.load(), 1);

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
    updater_->abortUpdate = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (updater_->sweepDone.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    updater_->JoinSweep();
    ASSERT_EQ(updater_->sweepDone.load(), 1);
    EXPECT_GE(updater_->sweepProgress.load(), 255);  // thread A reads the ARP table from 255 on
    EXPECT_EQ(updater_->abortUpdate.load(), 0);
    const SpeakerTable table = updater_->Speakers();
    EXPECT_EQ(table.speakerIp[0], lan_.Address(77));
    EXPECT_EQ(table.speakerMac[0], "84-17-15-00-2a-6b");
    EXPECT_TRUE(updater_->StatusPageIsBack());
}

}  // namespace
}  // namespace tarn
