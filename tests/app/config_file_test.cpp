/*
 * Checks how a Config is filled from a JSON file by LoadConfigFile and from single key and text
 * pairs by ApplyConfigValue. Both return an empty result on success and a set one on failure, so
 * EXPECT_FALSE here means that the values were taken. A refused file or value must leave the
 * Config as it was, which the tests check against a default Config{} or the value set before. The
 * middle argument of LoadConfigFile says whether a missing file is an error.
 */
#include "app/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

using testing::TempFolder;

TEST(ConfigFile, MissingOptionalFileKeepsDefaults) {
    TempFolder folder;
    Config config;
    EXPECT_FALSE(LoadConfigFile(folder.File("none.json"), false, config));
    EXPECT_EQ(config.wifiModulePort, 80);
    EXPECT_EQ(config.manifestUrl, Config{}.manifestUrl);
}

TEST(ConfigFile, MissingRequiredFileIsAnError) {
    TempFolder folder;
    Config config;
    auto error = LoadConfigFile(folder.File("none.json"), true, config);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("none.json"), std::string::npos);
}

TEST(ConfigFile, ReadsEveryKindOfValue) {
    TempFolder folder;
    std::string path = folder.Write("c.json", R"({
        "manifestUrl": "https://cdn.example.org/UPfile/tarnwRemoteLink4.json",
        "supportEmail": "help@example.org",
        "cookie": "id=42",
        "wifiModulePort": 8080,
        "httpStallTimeoutMs": 2500
    })");
    Config config;
    ASSERT_FALSE(LoadConfigFile(path, true, config));
    EXPECT_EQ(config.manifestUrl, "https://cdn.example.org/UPfile/tarnwRemoteLink4.json");
    EXPECT_EQ(config.supportEmail, "help@example.org");
    EXPECT_EQ(config.cookie, "id=42");
    EXPECT_EQ(config.wifiModulePort, 8080);
    EXPECT_EQ(config.httpStallTimeoutMs, 2500);
    // A key the file leaves out keeps its default.
    EXPECT_EQ(config.productPage, Config{}.productPage);
}

// A bad file names the file and the key, and leaves the configuration untouched even when
// keys before the bad one were good.
TEST(ConfigFile, BadFilesNameFileAndKeyAndApplyNothing) {
    struct Case {
        const char* text;
        const char* mustMention;
    };
    // The first case has a good port beside the bad address, so 8080 must not remain. 70000 is
    // above the highest port, 65535; 18446744073709551615 is 2^64 - 1, which would turn into -1 if
    // it were squeezed into a signed integer. Key names are case-sensitive, so manifestURL is
    // refused.
    const Case cases[] = {
        {R"({"wifiModulePort": 8080, "manifestUrl": 5})", "\"manifestUrl\""},
        {R"({"manifestUrl": "ftp://x/y"})", "\"manifestUrl\""},
        {R"({"wifiModulePort": 0})", "\"wifiModulePort\""},
        {R"({"wifiModulePort": 70000})", "\"wifiModulePort\""},
        {R"({"wifiModulePort": "80"})", "\"wifiModulePort\""},
        {R"({"wifiModulePort": 80.5})", "\"wifiModulePort\""},
        {R"({"httpConnectTimeoutMs": -1})", "\"httpConnectTimeoutMs\""},
        {R"({"httpConnectTimeoutMs": 18446744073709551615})", "\"httpConnectTimeoutMs\""},
        {R"({"cookie": "novalue"})", "\"cookie\""},
        {R"({"supportEmail": "a\nb"})", "\"supportEmail\""},
        {R"({"manifestURL": "http://x/"})", "\"manifestURL\""},
        {R"([1, 2])", "object"},
        {R"({"wifiModulePort": )", "JSON"},
    };
    for (const Case& c : cases) {
        // Each case gets a new folder and Config, so nothing an earlier case left behind can blur
        // whether this file was partly applied.
        TempFolder folder;
        std::string path = folder.Write("bad.json", c.text);
        Config config;
        auto error = LoadConfigFile(path, true, config);
        ASSERT_TRUE(error) << c.text;
        EXPECT_NE(error->find(path), std::string::npos) << *error;
        EXPECT_NE(error->find(c.mustMention), std::string::npos) << *error;
        EXPECT_EQ(config.wifiModulePort, 80) << c.text;
        EXPECT_EQ(config.manifestUrl, Config{}.manifestUrl) << c.text;
    }
}

TEST(ConfigFile, CommandLineValuesAreCheckedLikeTheFile) {
    Config config;
    EXPECT_FALSE(ApplyConfigValue("wifiModulePort", "8081", config));
    EXPECT_EQ(config.wifiModulePort, 8081);
    // The whole text must be a number: 80x is not read as 80, and the 8081 set above survives each
    // refusal.
    EXPECT_TRUE(ApplyConfigValue("wifiModulePort", "80x", config));
    EXPECT_TRUE(ApplyConfigValue("wifiModulePort", "", config));
    EXPECT_TRUE(ApplyConfigValue("manifestUrl", "file:///etc/passwd", config));
    EXPECT_TRUE(ApplyConfigValue("noSuchKey", "1", config));
    EXPECT_EQ(config.wifiModulePort, 8081);
    EXPECT_EQ(config.manifestUrl, Config{}.manifestUrl);
}

// Whatever sits at the config path, the reader answers at once with an error naming the file;
// nothing blocks, grows without bound or ends the process.
TEST(ConfigFile, HostileFilesAreRefusedPromptly) {
    TempFolder folder;
    const std::string fifo = folder.File("fifo.json");
    // Opening a FIFO to read normally waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.File("folder.json"));
    const std::string big = folder.File("big.json");
    {
        std::ofstream out(big, std::ios::binary);
        // 14 bytes before the filler and 2 after it put the file 16 bytes over the limit. It is
        // otherwise valid JSON with a name=value cookie, so only the size can be the reason.
        out << "{\"cookie\": \"a=" << std::string(kMaxConfigFileBytes, 'b') << "\"}";
    }
    struct Case {
        std::string path;
        const char* reason;
    };
    // The 40 brackets in nested.json are balanced, so that text is refused for its depth: 41
    // levels with the object around them, against the 4 levels of ok.json below, which get past
    // the parser.
    const Case cases[] = {
        {folder.Write("deep.json", std::string(100000, '[')), "not valid JSON"},
        {folder.Write("deep-object.json",
                      [] {
                          std::string text;
                          for (int i = 0; i < 5000; ++i) text += "{\"a\":";
                          return text;
                      }()),
         "not valid JSON"},
        {folder.Write("nested.json",
                      "{\"cookie\": " + std::string(40, '[') + "1" + std::string(40, ']') + "}"),
         "not valid JSON"},
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {folder.File("folder.json"), "not a regular file"},
        {big, "larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Config config;
        const auto start = std::chrono::steady_clock::now();
        // The file is passed as optional, yet it exists, so it must still be refused; only absence
        // is forgiven.
        auto error = LoadConfigFile(c.path, false, config);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        ASSERT_TRUE(error);
        // rfind with position 0 can match only at the start, so this asks that the error begins
        // with the path.
        EXPECT_EQ(error->rfind(c.path + ": ", 0), 0u) << *error;
        EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
        EXPECT_EQ(config.cookie, Config{}.cookie);
    }
    // Nesting within the limit is still only a type error of its key.
    Config config;
    auto error = LoadConfigFile(folder.Write("ok.json", "{\"cookie\": [[[1]]]}"), false, config);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("key \"cookie\": must be a string"), std::string::npos) << *error;
}

TEST(ConfigFile, TransferDeadlinesAreSettings) {
    TempFolder folder;
    Config config;
    EXPECT_FALSE(LoadConfigFile(
        folder.Write("t.json", R"({"httpTransferTimeoutMs": 1500, "httpPageTimeoutMs": 700})"),
        true, config));
    EXPECT_EQ(config.httpTransferTimeoutMs, 1500);
    EXPECT_EQ(config.httpPageTimeoutMs, 700);
    // A timeout of 0 is refused, just as -1 is in a file.
    EXPECT_TRUE(ApplyConfigValue("httpPageTimeoutMs", "0", config));
}

}  // namespace
}  // namespace tarn
