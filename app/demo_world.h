#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/config.h"
#include "network/simulated_network_facts.h"
#include "sim/content_server/content_server.h"
#include "sim/speaker/speaker_sim.h"
#include "sim/wifi_module/wifi_module_sim.h"
#include "usb/socket_hid_backend.h"

namespace tarn {

// A fault of the simulators that leads to one alert path.
struct DemoFault {
    const char* name;
    const char* alert;  // what the wizard shows
    const char* what;   // what the simulators do
};

// Every fault --demo-fault takes, in the order of the help.
const std::vector<DemoFault>& DemoFaults();
bool IsDemoFault(const std::string& name);

// What the demo speakers look like.
struct DemoChoice {
    bool mcuOutdated = true;
    bool dspOutdated = true;
    bool wifiOutdated = true;
    std::vector<std::string> faults;  // names of DemoFaults()
    std::size_t imageBytes = 0;       // size of each firmware file; 0 keeps the server's own
    // Applied last, for tests that need finer control.
    std::function<void(SpeakerSimOptions&)> tuneSpeaker;
    std::function<void(sim::WifiModuleOptions&)> tuneModule;
    std::function<void(sim::ContentOptions&)> tuneContent;
};

// Reads "mcu,dsp,wifi" (any of them, or "none") into the choice; an error text otherwise.
std::optional<std::string> ParseOutdatedItems(const std::string& text, DemoChoice& choice);

// The outside world of a demo run, in process: the speaker pair on the emulated-device backend,
// the Wi-Fi module (two with the two-speakers fault) and the content server on 127.0.0.1 with
// ephemeral ports, and a simulated LAN whose ARP table lists the modules with MACs of the
// speakers' prefix. Outlives the session that uses it.
class DemoWorld {
  public:
    DemoWorld(DemoChoice choice, const Clock& clock);
    ~DemoWorld();
    DemoWorld(const DemoWorld&) = delete;
    DemoWorld& operator=(const DemoWorld&) = delete;

    // Starts the simulators and points the config at them (manifest address, module port).
    std::optional<std::string> Start(Config& config);

    std::shared_ptr<SocketHidBackend> backend() const { return backend_; }
    NetworkFacts& facts() { return facts_; }
    SpeakerSimulator* speaker() { return speaker_.get(); }  // null with the no-speaker fault
    sim::WifiModuleSim& module(std::size_t index = 0) { return *modules_.at(index); }
    sim::ContentServer& content() { return *content_; }
    bool Has(const std::string& fault) const;

    // The versions the content server offers (for the outdated items one patch above what the
    // simulators run).
    static constexpr int kInstalledUsbCode = 100;   // 1.0.0 on both speakers
    static constexpr int kInstalledWifiCode = 120;  // 1.2.0 on the module, region EU

  private:
    DemoChoice choice_;
    const Clock& clock_;
    std::shared_ptr<SocketHidBackend> backend_;
    SimulatedNetworkFacts facts_{"127.0.0.1"};
    std::unique_ptr<sim::ContentServer> content_;
    std::vector<std::unique_ptr<sim::WifiModuleSim>> modules_;
    std::unique_ptr<SpeakerSimulator> speaker_;
};

}  // namespace tarn
