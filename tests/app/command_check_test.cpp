/*
 * Runs the check command in process against a content server that the fixture starts, and judges
 * it by exit status, plain text and JSON. SetUp has to come first, since Run asks the started
 * server for its manifest address. Run then gives RunCheck string streams to write to and returns
 * their text with the status. Status 0 is a finished check, 1 a failed one and 2 a usage error.
 */
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <json/json.h>

#include "app/command_check.h"
#include "sim/content_server/content_server.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

struct CheckRun {
    int status = 0;
    std::string out, err;
};

class CheckCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Keep the manifest download out of the user's cache folder.
        setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // its server.
        ASSERT_TRUE(server.Start());
    }

    CheckRun Run(ParsedArgs args) {
        args.command = "check";
        Config config;
        config.manifestUrl = server.ManifestUrl();
        config.httpStallTimeoutMs = 500;
        std::ostringstream out, err;
        Clock clock;
        CheckRun run;
        run.status = RunCheck(RunContext{args, config, clock, out, err});
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    testing::TempFolder cache;
    sim::ContentServer server;
};

TEST_F(CheckCommandTest, PrintsOfferedVersionsAndMask) {
    ParsedArgs args;
    args.options = {{"--mcu", "1.0.0"}, {"--dsp", "2.1.0"}, {"--wifi", "1.0.0"}, {"--region", "2"}};
    CheckRun run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("WiFi_TW_FW  3.0.3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Region picker: 1 \" Taiwan only\""), std::string::npos) << run.out;
    // 0x11 is 0x01 for MCU_FW plus 0x10 for WiFi_TW_FW; DSP 2.1.0 adds no bit, whereas the demo's
    // 1.0.0 below adds 0x02.
    EXPECT_NE(run.out.find("UpdateMask: 0x11 (MCU_FW, WiFi_TW_FW)"), std::string::npos) << run.out;
}

// With the demo's speaker on USB and its module on the LAN, what they report stands in for
// the versions an option does not give; the picker follows the region read.
TEST_F(CheckCommandTest, ReadsThePluggedInSpeakerWhereNoOptionSays) {
    struct Case {
        std::map<std::string, std::string> options;
        const char* mcu;
        const char* mcuFrom;
        const char* wifiFrom;
        int updateMask;
    };
    // The first mask, 0x07, has the MCU, DSP and WiFi bits set. MCU 1.2.3 already equals the
    // offered version, so 0x01 drops out and 0x06 is left; WiFi 9.0.0 is ahead of the offer, so
    // 0x04 drops out and leaves 0x03.
    const Case cases[] = {
        {{}, "1.0.0", "usb", "lan", 0x07},
        {{{"--mcu", "1.2.3"}}, "1.2.3", "option", "lan", 0x06},
        {{{"--wifi", "9.0.0"}, {"--region", "2"}}, "1.0.0", "usb", "option", 0x03},
    };
    for (const Case& c : cases) {
        ParsedArgs args;
        args.options = c.options;
        args.options["--demo"] = "";
        args.options["--json"] = "";
        CheckRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        Json::Value root;
        ASSERT_TRUE(Json::Reader().parse(run.out, root)) << run.out;
        EXPECT_EQ(root["installed"]["mcu"].asString(), c.mcu);
        EXPECT_EQ(root["installed"]["dsp"].asString(), "1.0.0");
        EXPECT_EQ(root["installedFrom"]["mcu"].asString(), c.mcuFrom);
        EXPECT_EQ(root["installedFrom"]["dsp"].asString(), "usb");
        EXPECT_EQ(root["installedFrom"]["wifi"].asString(), c.wifiFrom);
        EXPECT_EQ(root["updateMask"].asInt(), c.updateMask) << run.out;
    }
}

TEST_F(CheckCommandTest, JsonWithAChosenRegion) {
    ParsedArgs args;
    args.options = {{"--json", ""},      {"--mcu", "9.0.0"}, {"--dsp", "9.0.0"},
                    {"--wifi", "9.0.0"}, {"--region", "1"},  {"--picker", "2"}};
    CheckRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    Json::Value root;
    ASSERT_TRUE(Json::Reader().parse(run.out, root));
    // With 9.0.0 given for all three parts no MCU or DSP bit is set, but --picker 2 together with
    // --region 1 still brings 0x08.
    EXPECT_EQ(root["updateMask"].asInt(), 0x08);
    // The items list what the server offers even when it is not due: MCU_FW 1.2.3 is here although
    // 9.0.0 is installed.
    EXPECT_EQ(root["items"][0]["key"].asString(), "MCU_FW");
    EXPECT_EQ(root["items"][0]["version"].asString(), "1.2.3");
    EXPECT_EQ(root["pickerText"].asString(), " All regions except EU, UK, Japan and Taiwan");
}

TEST_F(CheckCommandTest, FailuresSayWhich) {
    struct Case {
        sim::ContentFault fault;
        const char* error;
        const char* message;
    };
    const Case cases[] = {
        {sim::ContentFault::ToolExpired, "toolExpired", "New Firmware Update Tool available!"},
        {sim::ContentFault::NotFound, "unreachable", "Unable to reach server"},
        {sim::ContentFault::MalformedJson, "unreachable", "Unable to reach server"},
    };
    for (const Case& c : cases) {
        server.SetFault(c.fault);
        ParsedArgs args;
        args.options = {{"--json", ""}};
        CheckRun run = Run(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        Json::Value root;
        // Even a failed check writes a JSON document to out; a missing manifest and a malformed
        // one share the same error word.
        ASSERT_TRUE(Json::Reader().parse(run.out, root));
        EXPECT_EQ(root["error"].asString(), c.error);
    }
}

TEST_F(CheckCommandTest, BadOptionIsAUsageError) {
    ParsedArgs args;
    // 300 does not fit a version part, which ends at 255, so the command returns 2 and not the 1
    // of a failed check.
    args.options = {{"--wifi", "1.2.300"}};
    EXPECT_EQ(Run(args).status, 2);
}

}  // namespace
}  // namespace tarn
