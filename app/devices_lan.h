#pragma once

#include <json/json.h>

#include <ostream>
#include <string>

#include "app/commands.h"
#include "common/clock.h"
#include "common/config.h"
#include "network/network_facts.h"
#include "network/wifi_updater.h"

namespace tarn {

// The speakers found on the LAN, as JSON ({"speakers": [...]}) and as printable lines.
struct LanListing {
    Json::Value json;
    std::string text;
    int count = 0;
};

// The listing of the first `count` entries of a speaker table.
LanListing DescribeLanSpeakers(const SpeakerTable& table, int count);

// Runs discovery once in the neighbour table; when nothing is found and `scan` is set, pings
// the local /24 so the table fills, and tries once more. What it waits for, and what kept the
// pings from running, is written to `note` when given.
LanListing DiscoverLanSpeakers(const Config& config, const Clock& clock, NetworkFacts& facts,
                               bool scan, std::ostream* note = nullptr);

// The LAN part of "devices": real network, or with --demo a simulated module on 127.0.0.1.
// The network sees no echo request unless --scan is given.
// Returns false with `error` set when the simulated module cannot start.
bool ListLanSpeakers(const RunContext& context, LanListing& listing, std::string& error);

}  // namespace tarn
