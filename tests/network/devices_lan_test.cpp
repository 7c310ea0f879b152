/*
 * Checks the LAN part of the devices command at two levels. The first test hands
 * DescribeLanSpeakers a filled table and reads both the JSON and the text it builds. The second
 * runs RunDevicesCommand in demo mode and parses what it wrote to its output stream, so it also
 * covers the way from discovery to the printed listing.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/devices_lan.h"

namespace tarn {
int RunDevicesCommand(const RunContext& context);
}

namespace tarn {
namespace {

TEST(DevicesLan, DescribesEachConfirmedSpeaker) {
    SpeakerTable table;
    table.speakerIp = {"192.168.1.37", "192.168.1.38", "192.168.1.39"};
    table.speakerMac = {"84-17-15-00-2a-6b", "84-17-15-00-2a-6c", "84-17-15-00-2a-6d"};
    table.speakerName = {u"K\u00fcche", u"192.168.1.38", u"unconfirmed"};
    // The first three numbers print as version 1.2.3 and the fourth is the region, here 2.
    table.speakerWifiVersion[0] = {1, 2, 3, 2};
    table.speakerInBootLoader[1] = 1;
    // Only the first 2 entries count as confirmed; the third is filled in to show that it stays
    // out of the listing.
    const LanListing listing = DescribeLanSpeakers(table, 2);
    ASSERT_EQ(listing.json["speakers"].size(), 2u);
    const Json::Value& first = listing.json["speakers"][0];
    // The literal is split because c is a hex digit and would otherwise be read as part of \xbc.
    EXPECT_EQ(first["name"].asString(),
              "K\xc3\xbc"
              "che");
    EXPECT_EQ(first["address"].asString(), "192.168.1.37");
    EXPECT_EQ(first["mac"].asString(), "84-17-15-00-2a-6b");
    EXPECT_EQ(first["wifiVersion"].asString(), "1.2.3");
    EXPECT_EQ(first["region"].asInt(), 2);
    EXPECT_FALSE(first["bootLoader"].asBool());
    EXPECT_TRUE(listing.json["speakers"][1]["bootLoader"].asBool());
    EXPECT_NE(listing.text.find("Wi-Fi 1.2.3, region 2 (Taiwan), normal mode"), std::string::npos);
    EXPECT_NE(listing.text.find("boot-loader mode"), std::string::npos);
    EXPECT_EQ(listing.text.find("unconfirmed"), std::string::npos);
    EXPECT_EQ(DescribeLanSpeakers(table, 0).text, "No speaker found on the LAN.\n");
}

// The whole command: the simulated speaker pair on USB and the simulated module on the LAN.
TEST(DevicesLan, DemoListsTheSimulatedModule) {
    ParsedArgs args;
    args.command = "devices";
    args.options = {{"--demo", ""}, {"--json", ""}};
    Config config;
    Clock clock(50.0);
    std::ostringstream out, err;
    ASSERT_EQ(RunDevicesCommand({args, config, clock, out, err}), kExitOk) << err.str();
    Json::Value all;
    std::istringstream(out.str()) >> all;
    EXPECT_TRUE(all["usb"].isObject());
    const Json::Value& json = all["lan"];
    ASSERT_EQ(json["speakers"].size(), 1u);
    EXPECT_EQ(json["speakers"][0]["address"].asString(), "127.0.0.1");
    EXPECT_EQ(json["speakers"][0]["mac"].asString(), "84-17-15-00-2a-6b");
    EXPECT_EQ(json["speakers"][0]["name"].asString(), "Tarn Living Room");
}

}  // namespace
}  // namespace tarn
