#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/clock.h"
#include "common/config.h"
#include "network/simulated_network_facts.h"
#include "network/wifi_updater.h"
#include "sim/wifi_module/wifi_module_sim.h"
#include "tests/support/network_probe.h"

namespace tarn::testing {

inline constexpr const char* kModuleMac = "84-17-15-00-2a-6b";

// A simulated Wi-Fi module on 127.0.0.1, a simulated LAN that lists it, and the updater that
// talks to it. Design time runs 50 times faster.
class ModuleFixture : public ::testing::Test {
  protected:
    explicit ModuleFixture(double timeScale = 50.0) : clock_(timeScale) {}

    // Starts the module with the given options (port chosen freely) and builds the updater.
    void StartModule(const sim::WifiModuleOptions& options = {}) {
        module_ = std::make_unique<sim::WifiModuleSim>(options, clock_);
        ASSERT_TRUE(module_->Start());
        config_.wifiModulePort = module_->Port();
        config_.httpConnectTimeoutMs = 1000;
        config_.httpStallTimeoutMs = 2000;
        facts_.SetArpEntries({{"127.0.0.1", kModuleMac}});
        facts_.SetAnswering({"127.0.0.1"});
        updater_ = std::make_unique<CWifiUpdater>(config_, clock_, facts_);
    }

    void SelectModule(int bootLoader = 0) {
        updater_->EditSpeakers([&](SpeakerTable& table) {
            table.speakerIp[0] = "127.0.0.1";
            table.speakerMac[0] = kModuleMac;
            table.speakerInBootLoader[0] = bootLoader;
        });
        NetworkProbe::selectedSpeaker(*updater_) = 0;
        updater_->SetWebOrigin();
    }

    Clock clock_;
    Config config_;
    SimulatedNetworkFacts facts_;
    std::unique_ptr<sim::WifiModuleSim> module_;
    std::unique_ptr<CWifiUpdater> updater_;
};

}  // namespace tarn::testing
