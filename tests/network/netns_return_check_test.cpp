// A whole wizard run whose module never comes back after its reboot while another server takes
// its address and port in the "speaker" namespace: a plain 404 server, or a site that is not the
// module. Neither is the module back: the wizard must take the path of a module that did not
// return (203, the address sweep, 205) and never reach "Update completed!".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "network/linux_network_facts.h"
#include "tests/network/netns_wizard_fixture.h"
#include "tests/support/canned_http_server.h"
#include "tests/wizard_e2e/wizard_fixture.h"

namespace tarn {
namespace {

using testing::CannedHttpServer;
using testing::WizardRun;

constexpr double kTimeScale = 40;
constexpr int kModuleHost = 50;

struct StandIn {
    const char* name;
    std::string answer;
};

void PrintTo(const StandIn& c, std::ostream* out) {
    *out << c.name;
}

class NetnsReturnCheckTest : public testing::NetnsWizardTest<StandIn> {};

TEST_P(NetnsReturnCheckTest, AnotherServerOnTheModulesAddressIsNotTheModuleBack) {
    const std::string module = lan_.Address(kModuleHost);
    ASSERT_TRUE(lan_.StartModule(TARN_WIFI_SIM_PATH, module,
                                 {"--never-return", "--time-scale", std::to_string(kTimeScale)}));

    // The stand-in binds the module's address and port as soon as the rebooting module lets
    // them go (the bind fails while the module still listens).
    std::unique_ptr<CannedHttpServer> standIn;
    std::atomic<bool> stopTakeOver{false};
    std::thread takeOver([&] {
        if (!lan_.EnterSpeaker()) return;
        while (!stopTakeOver.load()) {
            auto server = std::make_unique<CannedHttpServer>(GetParam().answer, module, 80);
            if (server->ok()) {
                standIn = std::move(server);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    LinuxNetworkFacts facts{LinuxNetworkFacts::Options{0.2, 0.3, "/proc/net/arp"}};
    WizardRun run(kTimeScale);
    run.Start(DemoChoice{}, [&](SessionSetup& setup) {
        setup.facts = &facts;
        setup.config.wifiModulePort = 80;
    });
    const bool closed = run.Drive(nullptr, std::chrono::seconds(240));
    stopTakeOver = true;
    takeOver.join();
    ASSERT_TRUE(closed) << run.wizard().pageTrail();

    ASSERT_TRUE(standIn) << "the module never gave up its address";
    EXPECT_GE(standIn->answered(), 1);
    const std::string trail = run.wizard().pageTrail();
    for (const char* later : {"Page_master_upgrade", "Page_upgrade_complete", "Page_upgrade_over"})
        EXPECT_EQ(trail.find(later), std::string::npos) << trail;
    EXPECT_NE(trail.find(" ->Page_wifi_reboot ->Page_IPSearch ->Page_wifi_reboot"),
              std::string::npos)
        << trail;
    const auto alerts = run.view().Alerts();
    ASSERT_EQ(alerts.size(), 2u) << trail;
    EXPECT_EQ(alerts[0].request.code, 203);
    EXPECT_EQ(alerts[0].page, 11);
    EXPECT_EQ(alerts[1].request.code, 205);
    EXPECT_EQ(alerts[1].page, 11);
    EXPECT_FALSE(run.session().network().ReturnedWifiVersion().has_value());
    // The sweep found the host on the module's address again, in entry 0 only.
    EXPECT_EQ(run.session().network().Speakers().speakerIp[0], module);
    EXPECT_EQ(run.session().network().Speakers().speakerIp[1], "");

    const Json::Value report = run.CloseAndReadReport();
    EXPECT_EQ(report["CloseReason"].asString(), "SpeakerConnectionLost");
    EXPECT_EQ(report["AlertData"].asString(), "->WiFiConnectionLost->SpeakerConnectionLost");
    EXPECT_EQ(report["RateOfProgress"].asString(), "WiFiReboot");
    EXPECT_EQ(report["IPNAME0"].asString(), module);
    EXPECT_EQ(report["IPNAME1"].asString(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, NetnsReturnCheckTest,
    ::testing::Values(
        StandIn{"NotFound",
                CannedHttpServer::HttpAnswer(404, "Not Found", "<h1>404 Not Found</h1>")},
        StandIn{"AnotherSite",
                CannedHttpServer::HttpAnswer(
                    200, "OK",
                    "<html><head><title>Printer</title></head><body>" + std::string(400, ' ') +
                        "<input id=\"name\" value=\"Office printer\"></body></html>")}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace tarn
