#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/firmware_manifest.h"
#include "catalogue/regions.h"

namespace tarn {
namespace {

FirmwareVersion V(int major, int minor, int patch) {
    return FirmwareVersion{static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor),
                           static_cast<std::uint8_t>(patch)};
}

const char* kManifest = R"({
  "MCU_FW":     {"version": 123, "size": 100, "url": "http://h/mcu.bin"},
  "DSP_FW":     {"version": 210, "size": 200, "url": "http://h/dsp.bin"},
  "WiFi_EU_FW": {"version": 301, "size": 300, "url": "http://h/eu.fw"},
  "WiFi_US_FW": {"version": 302, "size": 400, "url": "http://h/us.fw"},
  "WiFi_TW_FW": {"version": 303, "size": 500, "url": "http://h/tw.fw"}
})";

TEST(FirmwareVersionTest, DecodesManifestIntegers) {
    struct Case {
        int n;
        FirmwareVersion expected;
    };
    const std::vector<Case> cases = {
        {123, V(1, 2, 3)},  {99, V(0, 9, 9)}, {1000, V(0, 0, 0)}, {2019, V(0, 1, 9)},
        {1045, V(0, 4, 5)}, {7, V(0, 0, 7)},  {0, V(0, 0, 0)},    {999, V(9, 9, 9)},
    };
    for (const Case& c : cases) EXPECT_EQ(VersionFromManifestInt(c.n), c.expected) << c.n;
}

TEST(FirmwareVersionTest, OrdersMajorFirstAndPrints) {
    EXPECT_LT(V(1, 9, 9), V(2, 0, 0));
    EXPECT_LT(V(1, 2, 9), V(1, 3, 0));
    EXPECT_LT(V(1, 2, 3), V(1, 2, 4));
    EXPECT_LT(V(127, 0, 0), V(200, 0, 0));  // unsigned bytes
    EXPECT_EQ(V(1, 2, 3), V(1, 2, 3));
    EXPECT_EQ(V(1, 2, 3).ToString(), "1.2.3");
    EXPECT_EQ(V(255, 0, 10).ToString(), "255.0.10");
}

TEST(ManifestTest, ReadsItemsIntoTheirSlots) {
    FirmwareManifest m;
    m.ParseManifest(kManifest);
    EXPECT_EQ(m.valid, 1);
    EXPECT_EQ(m.toolExpired, 0);
    // Versions: MCU, DSP, EU, TW, US. Sizes and urls: MCU, DSP, EU, US, TW.
    EXPECT_EQ(m.version[2], V(3, 0, 1));
    EXPECT_EQ(m.version[3], V(3, 0, 3));
    EXPECT_EQ(m.version[4], V(3, 0, 2));
    EXPECT_EQ(m.size[3], 400);
    EXPECT_EQ(m.size[4], 500);
    EXPECT_EQ(m.url[3], "http://h/us.fw");
    EXPECT_EQ(m.url[4], "http://h/tw.fw");
    EXPECT_EQ(m.VersionOf(FirmwareItem::Mcu), V(1, 2, 3));
    EXPECT_EQ(m.SizeOf(FirmwareItem::Dsp), 200);
    EXPECT_EQ(m.UrlOf(FirmwareItem::WifiEu), "http://h/eu.fw");
    EXPECT_EQ(m.Sha256Of(FirmwareItem::Mcu), "");
}

// Texts that are rejected keep the earlier manifest; "Tool Expired." sets the flag.
TEST(ManifestTest, RejectedTextsKeepEarlierValues) {
    struct Case {
        const char* name;
        std::string text;
        int toolExpired;
    };
    const std::vector<Case> cases = {
        {"tool expired", "Tool Expired.", 1},
        {"tool expired in html", "<html><body>Tool Expired.</body></html>", 1},
        {"object without MCU_FW", R"({"DSP_FW": {"version": 999}})", 0},
        {"not json", "MCU_FW is offered", 0},
        {"truncated json", R"({"MCU_FW": {"version": 1)", 0},
        {"empty", "", 0},
        {"array root", R"([{"MCU_FW": {"version": 999}}])", 0},
        {"string root", R"("MCU_FW")", 0},
        {"number root with MCU_FW comment", "5 // MCU_FW", 0},
        {"deep nesting", std::string(5000, '[') + "\"MCU_FW\"" + std::string(5000, ']'), 0},
    };
    for (const Case& c : cases) {
        FirmwareManifest m;
        m.ParseManifest(kManifest);
        m.ParseManifest(c.text);
        EXPECT_EQ(m.valid, 0) << c.name;
        EXPECT_EQ(m.toolExpired, c.toolExpired) << c.name;
        EXPECT_EQ(m.VersionOf(FirmwareItem::Mcu), V(1, 2, 3)) << c.name;
        EXPECT_EQ(m.SizeOf(FirmwareItem::WifiTw), 500) << c.name;
        EXPECT_EQ(m.UrlOf(FirmwareItem::Dsp), "http://h/dsp.bin") << c.name;
    }
}

TEST(ManifestTest, ToolExpiredIsNeverClearedByTheParser) {
    FirmwareManifest m;
    m.ParseManifest("Tool Expired.");
    m.ParseManifest(kManifest);
    EXPECT_EQ(m.valid, 1);
    EXPECT_EQ(m.toolExpired, 1);
}

TEST(ManifestTest, MCU_FWInsideAStringIsEnoughAndMissingItemsReadEmpty) {
    FirmwareManifest m;
    m.ParseManifest(kManifest);
    m.ParseManifest(R"({"note": "MCU_FW comes later", "DSP_FW": {"version": 5, "size": 1}})");
    EXPECT_EQ(m.valid, 1);
    EXPECT_EQ(m.VersionOf(FirmwareItem::Mcu), V(0, 0, 0));
    EXPECT_EQ(m.SizeOf(FirmwareItem::Mcu), 0);
    EXPECT_EQ(m.UrlOf(FirmwareItem::Mcu), "");
    EXPECT_EQ(m.VersionOf(FirmwareItem::Dsp), V(0, 0, 5));
    EXPECT_EQ(m.UrlOf(FirmwareItem::WifiUs), "");
}

// Members of the wrong JSON type read as 0 (numbers) or empty (addresses), never throw.
TEST(ManifestTest, WrongMemberTypesReadAsZeroOrEmpty) {
    struct Case {
        const char* item;
        std::int32_t version, size;
        const char* url;
    };
    const std::vector<Case> expected = {
        {"MCU_FW", 0, 0, ""},                  // item is a string
        {"DSP_FW", 0, 0, ""},                  // item is an array
        {"WiFi_EU_FW", 0, 0, ""},              // members are strings / objects / number url
        {"WiFi_US_FW", 0, 0, ""},              // numbers out of the int range, url an array
        {"WiFi_TW_FW", 12, 1, "http://h/tw"},  // real and boolean read as asInt would
    };
    FirmwareManifest m;
    m.ParseManifest(R"({
      "MCU_FW": "1.2.3",
      "DSP_FW": [1, 2, 3],
      "WiFi_EU_FW": {"version": "123", "size": {"blocks": 4}, "url": 42},
      "WiFi_US_FW": {"version": 4294967296, "size": -1e300, "url": ["http://h/us"]},
      "WiFi_TW_FW": {"version": 12.9, "size": true, "url": "http://h/tw"}
    })");
    ASSERT_EQ(m.valid, 1);
    for (int i = 0; i < kFirmwareItemCount; ++i) {
        const FirmwareItemInfo& info = kFirmwareItems[i];
        EXPECT_EQ(m.VersionOf(info.item), VersionFromManifestInt(expected[i].version))
            << info.manifestKey;
        EXPECT_EQ(m.SizeOf(info.item), expected[i].size) << info.manifestKey;
        EXPECT_EQ(m.UrlOf(info.item), expected[i].url) << info.manifestKey;
    }
}

TEST(ManifestTest, Sha256MemberIsOptionalAndCheckedForForm) {
    const std::string hex(64, 'A');
    FirmwareManifest m;
    m.ParseManifest(R"({"MCU_FW": {"sha256": ")" + hex + R"("}, "DSP_FW": {"sha256": "abc"},
                        "WiFi_EU_FW": {"sha256": 7}, "WiFi_US_FW": {}})");
    ASSERT_EQ(m.valid, 1);
    EXPECT_EQ(m.Sha256Of(FirmwareItem::Mcu), std::string(64, 'a'));
    EXPECT_EQ(m.Sha256Of(FirmwareItem::Dsp), "invalid");
    EXPECT_EQ(m.Sha256Of(FirmwareItem::WifiEu), "invalid");
    EXPECT_EQ(m.Sha256Of(FirmwareItem::WifiUs), "");
}

struct MaskCase {
    const char* name;
    FirmwareVersion mcu, dsp, wifi;
    int region, picker;
    UpdateMask expected;
};

TEST(UpdateMaskTest, ComputesItemsToUpdate) {
    // Manifest: MCU 1.2.3, DSP 2.1.0, EU 3.0.1, US 3.0.2, TW 3.0.3.
    const FirmwareVersion same = V(1, 2, 3), dsp = V(2, 1, 0), wifi = V(3, 0, 2);
    const std::vector<MaskCase> cases = {
        {"all equal, region 0", same, dsp, wifi, 0, 2, 0x00},
        {"mcu 1.2.2", V(1, 2, 2), dsp, wifi, 0, 2, 0x01},
        {"mcu 1.1.9", V(1, 1, 9), dsp, wifi, 0, 2, 0x01},
        {"mcu 0.9.9", V(0, 9, 9), dsp, wifi, 0, 2, 0x01},
        {"mcu 1.3.0 newer than offered", V(1, 3, 0), dsp, wifi, 0, 2, 0x00},
        {"dsp older", same, V(2, 0, 9), wifi, 0, 2, 0x02},
        {"us older", same, dsp, V(3, 0, 1), 0, 2, 0x08},
        {"eu older", same, dsp, V(3, 0, 0), 1, 0, 0x04},
        {"eu equal", same, dsp, V(3, 0, 1), 1, 0, 0x00},
        {"tw older", same, dsp, V(3, 0, 2), 2, 1, 0x10},
        {"tw equal", same, dsp, V(3, 0, 3), 2, 1, 0x00},
        {"unknown region", same, dsp, V(9, 9, 9), 5, 0, 0x04},
        {"picker off own region", same, dsp, V(9, 9, 9), 1, 2, 0x04},
        {"everything older", V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), 2, 1, 0x13},
    };
    FirmwareManifest m;
    m.ParseManifest(kManifest);
    for (const MaskCase& c : cases)
        EXPECT_EQ(m.ComputeUpdateMask(c.mcu, c.dsp, c.wifi, c.region, c.picker), c.expected)
            << c.name;
}

TEST(UpdateMaskTest, RegionChoice) {
    FirmwareManifest m;
    m.ParseManifest(kManifest);
    const FirmwareVersion mcu = V(1, 0, 0), dsp = V(2, 1, 0), wifiNew = V(9, 0, 0);
    // Region 1 with the picker at 0 and the newest Wi-Fi installed: only MCU.
    UpdateMask mask = m.ComputeUpdateMask(mcu, dsp, wifiNew, 1, 0);
    EXPECT_EQ(mask, 0x01);
    // Another region: its Wi-Fi item whatever the versions.
    mask = m.ApplyRegionChoice(mask, mcu, dsp, wifiNew, 1, 2);
    EXPECT_EQ(mask, 0x09);
    mask = m.ApplyRegionChoice(mask, mcu, dsp, wifiNew, 1, 1);
    EXPECT_EQ(mask, 0x11);
    // Back to the own region: the whole mask is recomputed.
    mask = m.ApplyRegionChoice(mask, mcu, dsp, wifiNew, 1, 0);
    EXPECT_EQ(mask, 0x01);
    // A picker outside 0..2 keeps only MCU and DSP.
    EXPECT_EQ(m.ApplyRegionChoice(0x07, mcu, dsp, wifiNew, 1, 7), 0x03);
    // Unknown region code: always recomputed, which gives EU.
    EXPECT_EQ(m.ApplyRegionChoice(0x00, mcu, dsp, wifiNew, 5, 2), 0x05);
}

TEST(RegionTest, PickerTable) {
    EXPECT_EQ(PickerIndexForRegion(0), 2);
    EXPECT_EQ(PickerIndexForRegion(1), 0);
    EXPECT_EQ(PickerIndexForRegion(2), 1);
    EXPECT_EQ(PickerIndexForRegion(5), 0);
    EXPECT_EQ(PickerIndexForRegion(-1), 0);
    EXPECT_STREQ(PickerText(0), " EU, UK and Japan");
    EXPECT_STREQ(PickerText(1), " Taiwan only");
    EXPECT_STREQ(PickerText(2), " All regions except EU, UK, Japan and Taiwan");
    EXPECT_EQ(PickerText(3), nullptr);
}

}  // namespace
}  // namespace tarn
