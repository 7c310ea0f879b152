// A whole wizard run whose network side is real: the tool in the "pc" namespace reads the
// kernel's ARP table and pings with iputils, and the module program runs in the "speaker"
// namespace with its flashing stopped at a given percentage. The content server and the USB
// speaker stay in process, the server on the pc's own loopback. Wherever the flashing stops, the
// wizard must end in the Wi-Fi failure alert on the upload page, never in "Update completed!".
#include <gtest/gtest.h>

#include <string>

#include "network/console_command.h"
#include "network/http_client.h"
#include "network/linux_network_facts.h"
#include "network/utf.h"
#include "tests/network/netns_wizard_fixture.h"
#include "tests/wizard_e2e/wizard_fixture.h"

namespace tarn {
namespace {

using testing::ExpectStoppedByTheWifiFailure;
using testing::ExpectWifiFailureReport;
using testing::WizardRun;

// The tool's clock and the module's run at the same pace, so that the supervisor's countdowns
// and the module's flashing keep their design proportions.
constexpr double kTimeScale = 40;
constexpr int kModuleHost = 50;

class NetnsFlashStallTest : public testing::NetnsWizardTest<int> {};

TEST_P(NetnsFlashStallTest, EndsInTheWifiFailureAlert) {
    const int stallAt = GetParam();
    const std::string module = lan_.Address(kModuleHost);
    // Starting the module connects to it, which leaves its entry in the pc's ARP table for
    // discovery to read.
    ASSERT_TRUE(lan_.StartModule(
        TARN_WIFI_SIM_PATH, module,
        {"--stall-flash-at", std::to_string(stallAt), "--time-scale", std::to_string(kTimeScale)}));

    // Short echo waits: the supervisor's pings of the live module hold its thread.
    LinuxNetworkFacts facts{LinuxNetworkFacts::Options{0.2, 0.3, "/proc/net/arp"}};
    WizardRun run(kTimeScale);
    // The demo world's own module stays idle: nothing in the real ARP table points at it.
    run.Start(DemoChoice{}, [&](SessionSetup& setup) {
        setup.facts = &facts;
        setup.config.wifiModulePort = 80;
    });
    ASSERT_TRUE(run.Drive(nullptr, std::chrono::seconds(120))) << run.wizard().pageTrail();

    ExpectStoppedByTheWifiFailure(run);
    // The run really went through the module across the veth pair, and it never restarted:
    // its status page still shows the old firmware.
    EXPECT_EQ(run.session().network().Speakers().speakerIp[0], module);
    std::u16string page;
    CHttpClient client(Config{});
    ASSERT_EQ(client.Request("GET", "http://" + module + "/index.asp", "", page), 0);
    EXPECT_NE(page.find(WidenAscii(sim::WifiModuleSim::VersionTextOf(1, 2, 0, 1))),
              std::u16string::npos);

    ExpectWifiFailureReport(run.CloseAndReadReport());
}

INSTANTIATE_TEST_SUITE_P(Percent, NetnsFlashStallTest, ::testing::Values(10, 50, 90, 99));

}  // namespace
}  // namespace tarn
