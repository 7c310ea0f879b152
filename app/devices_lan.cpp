/*
 * Finds Wi-Fi speakers on the LAN and renders them as JSON and as text in one LanListing.
 * ListLanSpeakers picks the network, simulated or real, and passes it to DiscoverLanSpeakers,
 * which looks in the neighbour table, may ping the subnet and look again, and hands the updater's
 * table to DescribeLanSpeakers. Progress and ping trouble go to a separate note stream, so the
 * listing itself holds nothing but results.
 */
#include "app/devices_lan.h"

#include <ostream>
#include <sstream>
#include <system_error>

#include "common/terminal_text.h"
#include "network/linux_network_facts.h"
#include "network/simulated_network_facts.h"
#include "network/utf.h"
#include "sim/wifi_module/wifi_module_sim.h"

namespace tarn {
namespace {

// Takes the fourth number of a module's version. The listing prints the number beside the name, so
// a code without a name here can still be read.
const char* RegionName(int region) {
    switch (region) {
        case 0:
            return "all other regions";
        case 1:
            return "EU, UK and Japan";
        case 2:
            return "Taiwan";
        default:
            return "unknown";
    }
}

}  // namespace

LanListing DescribeLanSpeakers(const SpeakerTable& table, int count) {
    LanListing listing;
    // Clamped to 0..kSpeakerSlots, so the loop below stays inside the table's arrays whatever
    // count is passed.
    listing.count = std::max(0, std::min(count, kSpeakerSlots));
    // Created before the loop so that an empty listing still has "speakers": [] instead of lacking
    // the key.
    listing.json["speakers"] = Json::Value(Json::arrayValue);
    listing.text = listing.count == 0
                       ? "No speaker found on the LAN.\n"
                       : "Speakers on the LAN: " + std::to_string(listing.count) + "\n";
    for (int i = 0; i < listing.count; ++i) {
        const auto& v = table.speakerWifiVersion[i];
        const std::string version =
            std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
        // The JSON gets this name unescaped; the escaped copy is for the printed text alone.
        const std::string name = EncodeUtf8(table.speakerName[i]);
        // The module's own texts reach the terminal inert.
        const std::string shownName = EscapeControlChars(name);
        const bool bootLoader = table.speakerInBootLoader[i] != 0;
        Json::Value speaker;
        speaker["name"] = name;
        speaker["address"] = table.speakerIp[i];
        speaker["mac"] = table.speakerMac[i];
        speaker["wifiVersion"] = version;
        speaker["region"] = v[3];
        speaker["bootLoader"] = bootLoader;
        listing.json["speakers"].append(speaker);
        listing.text += "  " + shownName + "\n    address " +
                        EscapeControlChars(table.speakerIp[i]) + ", MAC " +
                        EscapeControlChars(table.speakerMac[i]) + "\n    Wi-Fi " + version +
                        ", region " + std::to_string(v[3]) + " (" + RegionName(v[3]) + ")" +
                        (bootLoader ? ", boot-loader mode" : ", normal mode") + "\n";
    }
    return listing;
}

namespace {

void DescribeSubnetPing(const CWifiUpdater::SubnetPing& ping, std::ostream& note) {
    if (ping.prefix.empty()) {
        note << "No IPv4 address of this PC to ping from.\n";
        return;
    }
    const std::string reason = std::error_code(ping.startError, std::system_category()).message();
    // Tells a search that never ran from a partial one: with 254 of 254 pings not started there
    // are no answers to report, while with 3 of 254 the shortfall is noted and the count of
    // answers still follows.
    if (ping.notStarted == ping.pinged) {
        note << "tarn-update: ping could not be started (" << reason << "): the local /24 was "
             << "not searched. Is iputils-ping installed, and may this user start more "
                "processes?\n";
        return;
    }
    if (ping.notStarted > 0)
        note << "tarn-update: ping could not be started for " << ping.notStarted << " of "
             << ping.pinged << " addresses (" << reason << ").\n";
    if (ping.stopped > 0)
        note << "tarn-update: " << ping.stopped << " pings did not end in time and were "
             << "stopped.\n";
    note << ping.answered << " hosts of " << ping.prefix << "0/24 answered; looking for modules "
         << "again.\n";
}

}  // namespace

LanListing DiscoverLanSpeakers(const Config& config, const Clock& clock, NetworkFacts& facts,
                               bool scan, std::ostream* note) {
    CWifiUpdater updater(config, clock, facts);
    bool found = updater.DiscoverSpeakers();
    if (!found && !scan && note)
        *note << "No Wi-Fi module in the neighbour table; 'tarn-update devices --scan' pings the "
                 "local /24 to look further.\n";
    if (!found && scan) {
        // A one-off listing has nothing else to do: every address is pinged at once and the
        // answers are awaited, instead of the wizard's paced echoes.
        if (note)
            *note << "No Wi-Fi module in the neighbour table: pinging the local /24 to fill it.\n";
        // The description needs a stream even when the caller gave none; the ping itself runs
        // either way.
        std::ostringstream ignored;
        DescribeSubnetPing(updater.PingLocalSubnetTogether(), note ? *note : ignored);
        found = updater.DiscoverSpeakers();
    }
    // When discovery failed the count is forced to 0, so nothing left in the table is listed.
    return DescribeLanSpeakers(updater.Speakers(), found ? updater.speakerCount() : 0);
}

bool ListLanSpeakers(const RunContext& context, LanListing& listing, std::string& error) {
    if (context.args.Has("--demo")) {
        sim::WifiModuleSim module(sim::WifiModuleOptions{}, context.clock);
        if (!module.Start()) {
            error = "cannot start the simulated Wi-Fi module";
            return false;
        }
        // A copy, so the simulated module's ephemeral port does not leak into the settings of the
        // run.
        Config config = context.config;
        config.wifiModulePort = module.Port();
        SimulatedNetworkFacts facts("127.0.0.1");
        facts.SetArpEntries({{"127.0.0.1", "84-17-15-00-2a-6b"}});
        facts.SetAnswering({"127.0.0.1"});
        // Scan is passed as false, so --scan has no effect together with --demo and no ping is
        // started.
        listing = DiscoverLanSpeakers(config, context.clock, facts, false);
    } else {
        LinuxNetworkFacts facts;
        // Notes go to the error stream, apart from the listing the caller receives.
        listing = DiscoverLanSpeakers(context.config, context.clock, facts,
                                      context.args.Has("--scan"), &context.err);
    }
    return true;
}

}  // namespace tarn
