/*
 * Builds the simulated surroundings of a demo run from a DemoChoice and rewrites the caller's
 * Config to reach them. Start works in stages: the content server, the Wi-Fi modules with the LAN
 * facts, then the speaker. In each stage the fault names are turned into simulator options or
 * server faults, and the tune callbacks run after the built-in options so that they have the last
 * word. The first simulator that fails to start ends Start with an error text, and the destructor
 * stops whatever was created until then.
 */
#include "app/demo_world.h"

#include <algorithm>
#include <sstream>

namespace tarn {

const std::vector<DemoFault>& DemoFaults() {
    static const std::vector<DemoFault> faults = {
        {"no-speaker", "101 on page 6", "no speaker is plugged in"},
        {"usb-unplug", "101 on page 12", "the master unplugs while it receives the MCU image"},
        {"usb-silent", "101 on page 12",
         "the master stays plugged in but stops answering while it receives the MCU image"},
        {"slave-disconnected", "102 on page 6", "the slave speaker is not connected"},
        {"verify-fail", "104 on page 12", "the master finds the images damaged 4 times"},
        {"slave-fail", "104 on page 13", "the slave fails to program its image 4 times"},
        {"block-done-lost", "104 on page 12",
         "the master's report of a stored block is lost, and it never repeats it"},
        {"verify-result-lost", "104 on page 12",
         "the master's verification result is lost, and it never repeats it"},
        {"slave-done-lost", "104 on page 13",
         "the slave's report that it finished is lost, and it is never repeated"},
        {"no-module", "201 on page 6", "no Wi-Fi module shows in the ARP table"},
        {"two-speakers", "kind 5 (speaker choice)", "two Wi-Fi modules are on the LAN"},
        {"upload-stall", "202 on page 10", "the module's upload stops at 30 %"},
        {"flash-stall", "202 on page 10", "the module's flashing stops at 10 %"},
        {"module-lost", "203 on page 11, then 205 after the sweep",
         "the module never comes back after its reboot"},
        {"server-down", "301 on page 7", "the manifest address answers 404"},
        {"download-fail", "301 on page 9", "the firmware files answer 404"},
        {"tool-expired", "302 on page 7", "the server says this tool has expired"},
    };
    return faults;
}

bool IsDemoFault(const std::string& name) {
    const auto& faults = DemoFaults();
    return std::any_of(faults.begin(), faults.end(),
                       [&](const DemoFault& f) { return name == f.name; });
}

std::optional<std::string> ParseOutdatedItems(const std::string& text, DemoChoice& choice) {
    // The defaults are cleared first, so the text alone decides: "mcu,wifi" leaves dspOutdated
    // false. On an error the items read before the bad one stay set in the choice.
    choice.mcuOutdated = choice.dspOutdated = choice.wifiOutdated = false;
    if (text == "none") return std::nullopt;
    std::stringstream in(text);
    std::string item;
    bool any = false;
    while (std::getline(in, item, ',')) {
        if (item == "mcu") {
            choice.mcuOutdated = true;
        } else if (item == "dsp") {
            choice.dspOutdated = true;
        } else if (item == "wifi") {
            choice.wifiOutdated = true;
        } else {
            // An empty item between two commas, as in "mcu,,dsp", ends up here too; a comma at the
            // very end yields no further item and is accepted.
            return "'" + item + "' is not one of mcu, dsp, wifi, none";
        }
        any = true;
    }
    // Reached with an empty text, from which getline takes no item at all.
    if (!any) return "name mcu, dsp, wifi (separated by commas) or none";
    return std::nullopt;
}

DemoWorld::DemoWorld(DemoChoice choice, const Clock& clock)
    : choice_(std::move(choice)), clock_(clock), backend_(std::make_shared<SocketHidBackend>()) {}

// The simulators are stopped in the reverse of their starting order. The null checks cover the
// no-speaker fault and a Start that returned early or was never called.
DemoWorld::~DemoWorld() {
    if (speaker_) speaker_->Stop();
    for (auto& module : modules_) module->Stop();
    if (content_) content_->Stop();
}

bool DemoWorld::Has(const std::string& fault) const {
    return std::find(choice_.faults.begin(), choice_.faults.end(), fault) != choice_.faults.end();
}

std::optional<std::string> DemoWorld::Start(Config& config) {
    // The content server offers one patch more for each outdated item.
    sim::ContentOptions content;
    auto& items = content.items;
    // Item 0 is the MCU image, item 1 the DSP image and the rest are Wi-Fi images. An outdated MCU
    // is offered as 101 against the installed 100, outdated Wi-Fi as 121 against 120; otherwise
    // the offered and installed codes are equal.
    items[0].versionCode = kInstalledUsbCode + (choice_.mcuOutdated ? 1 : 0);
    items[1].versionCode = kInstalledUsbCode + (choice_.dspOutdated ? 1 : 0);
    for (int i = 2; i < kFirmwareItemCount; ++i)
        items[static_cast<std::size_t>(i)].versionCode =
            kInstalledWifiCode + (choice_.wifiOutdated ? 1 : 0);
    if (choice_.imageBytes > 0)
        for (auto& item : items) item.bytes = choice_.imageBytes;
    // The demo signs its manifest with a key of its own and trusts only that one, so that a
    // key set for the real server neither breaks the demo nor is bypassed by it.
    content.signManifest = true;
    if (choice_.tuneContent) choice_.tuneContent(content);
    content_ = std::make_unique<sim::ContentServer>(content);
    if (!content_->Start()) return "cannot start the simulated content server";
    if (Has("server-down"))
        content_->SetFault(sim::ContentFault::NotFound, sim::ContentServer::kManifestPath);
    if (Has("tool-expired"))
        content_->SetFault(sim::ContentFault::ToolExpired, sim::ContentServer::kManifestPath);
    // The manifest is still served, so the failure shows up only once the files themselves are
    // fetched.
    if (Has("download-fail"))
        for (const auto& item : kFirmwareItems)
            content_->SetFault(sim::ContentFault::NotFound, content_->FilePath(item.item));
    // A firmware folder stands in for the content server, with the keys set for it.
    if (config.firmwareDir.empty()) {
        // Asked for after the server's Start, because its port is ephemeral.
        config.manifestUrl = content_->ManifestUrl();
        config.manifestPublicKeys = {content_->PublicKeyBase64()};
    }

    sim::WifiModuleOptions module;
    // Version 1.2.0 has to agree with kInstalledWifiCode (120), or the module would look outdated
    // or too new whatever the choice says.
    module.major = 1;
    module.minor = 2;
    module.patch = 0;
    module.region = 1;
    if (Has("upload-stall")) module.stallUploadAt = 30;
    if (Has("flash-stall")) module.stallFlashAt = 10;
    if (Has("module-lost")) module.neverReturn = true;
    if (choice_.tuneModule) choice_.tuneModule(module);
    modules_.push_back(std::make_unique<sim::WifiModuleSim>(module, clock_));
    if (!modules_.back()->Start()) return "cannot start the simulated Wi-Fi module";
    config.wifiModulePort = modules_.back()->Port();
    std::vector<NeighbourEntry> arp = {{"127.0.0.1", "84-17-15-00-2a-6b"}};
    if (Has("two-speakers")) {
        // Copied after the faults and tuneModule were applied, so both modules behave alike. The
        // config holds a single module port, so the second module reuses the first one's port and
        // differs by its address, 127.0.0.2.
        sim::WifiModuleOptions second = module;
        second.bindAddress = "127.0.0.2";
        second.port = modules_.front()->Port();
        second.name = "Tarn Kitchen";
        modules_.push_back(std::make_unique<sim::WifiModuleSim>(second, clock_));
        if (!modules_.back()->Start()) return "cannot start the second simulated Wi-Fi module";
        arp.push_back({"127.0.0.2", "84-17-15-00-2a-6c"});
    }
    // The module keeps running; it is merely missing from the ARP table, where discovery looks for
    // it.
    if (Has("no-module")) arp.clear();
    facts_.SetArpEntries(arp);
    facts_.SetAnswering({"127.0.0.1", "127.0.0.2"});

    if (!Has("no-speaker")) {
        SpeakerSimOptions speaker;
        if (Has("slave-disconnected")) speaker.slaveState = 1;
        if (Has("verify-fail")) speaker.mismatchCount = 4;
        if (Has("slave-fail")) speaker.slaveFailCount = 4;
        // The three lost-report faults share one option, so when several are given the last one
        // checked here wins.
        if (Has("block-done-lost")) speaker.loseOnceReply = kReplyBlockDone;
        if (Has("verify-result-lost")) speaker.loseOnceReply = kReplyVerifyResult;
        if (Has("slave-done-lost")) speaker.loseOnceReply = kReplySlaveProgress;
        if (Has("usb-silent")) speaker.silentAfterBlock = 1;
        if (Has("usb-unplug")) {
            speaker.unplugAtBlock = 2;
            // The replug is put a day away, 86,400,000 ms, which still fits a 32-bit int.
            speaker.replugAfterMs = 24 * 3600 * 1000;
        }
        if (choice_.tuneSpeaker) choice_.tuneSpeaker(speaker);
        // The connector is made from the same backend that backend() hands out, so the session and
        // the simulated speaker meet there.
        speaker_ =
            std::make_unique<SpeakerSimulator>(speaker, clock_, InProcessConnector(*backend_));
        if (!speaker_->Start()) return "cannot start the simulated speaker";
    }
    return std::nullopt;
}

}  // namespace tarn
