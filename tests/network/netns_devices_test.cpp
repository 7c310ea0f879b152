// "devices" on a private LAN of network namespaces: it sends no echo request unless --scan is
// given, and says so when its pings cannot run, instead of reporting that nobody answered.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/devices_lan.h"
#include "tests/network/netns_lan.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

using testing::NetnsLan;

// The echo requests this thread's network namespace has sent (the kernel's Icmp OutEchos).
long EchoRequestsSent() {
    std::ifstream snmp("/proc/thread-self/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        if (names.rfind("Icmp:", 0) != 0) continue;
        std::istringstream nameWords(names), valueWords(values);
        std::string name, value;
        while (nameWords >> name && valueWords >> value)
            if (name == "OutEchos") return std::stol(value);
    }
    return -1;
}

class NetnsDevicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string reason = lan_.SetUp();
        if (!reason.empty()) GTEST_SKIP() << "skipped: " << reason;
        ASSERT_TRUE(lan_.EnterPc());
        ASSERT_TRUE(lan_.StartModule(TARN_WIFI_SIM_PATH, lan_.Address(50)));
        ASSERT_TRUE(lan_.FlushPcNeighbours());
    }
    void TearDown() override { lan_.TearDown(); }

    struct Listed {
        LanListing listing;
        std::string note;  // what "devices" writes to standard error
        long echoes = 0;   // echo requests sent meanwhile
        std::chrono::steady_clock::duration took{};
    };

    // The LAN part of "devices", with --scan when `scan`; `path` replaces PATH meanwhile.
    Listed List(bool scan, const char* path = nullptr) {
        ParsedArgs args;
        args.command = "devices";
        if (scan) args.options["--scan"] = "";
        Config config;
        config.httpConnectTimeoutMs = 1000;
        std::ostringstream out, err;
        const RunContext context{args, config, Clock::Real(), out, err};
        const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        if (path) setenv("PATH", path, 1);
        Listed listed;
        const long before = EchoRequestsSent();
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        EXPECT_TRUE(ListLanSpeakers(context, listed.listing, error)) << error;
        listed.took = std::chrono::steady_clock::now() - start;
        listed.echoes = EchoRequestsSent() - before;
        setenv("PATH", savedPath.c_str(), 1);
        listed.note = err.str();
        return listed;
    }

    NetnsLan lan_;
};

TEST_F(NetnsDevicesTest, QuietWithoutScanAndFindsTheModuleWithIt) {
    const Listed quiet = List(false);
    EXPECT_EQ(quiet.listing.count, 0);
    EXPECT_EQ(quiet.echoes, 0);
    EXPECT_NE(quiet.note.find("'tarn-update devices --scan' pings the local /24"),
              std::string::npos)
        << quiet.note;

    const Listed scanned = List(true);
    ASSERT_EQ(scanned.listing.count, 1) << scanned.note;
    EXPECT_EQ(scanned.listing.json["speakers"][0]["address"].asString(), lan_.Address(50));
    EXPECT_GE(scanned.echoes, 254);

    // Once the table knows the module, a quiet listing finds it there.
    const Listed known = List(false);
    EXPECT_EQ(known.listing.count, 1);
    EXPECT_EQ(known.echoes, 0);
}

// Where datagram ICMP is refused the scan needs the ping program: one missing from PATH is
// named as such, and one that hangs is stopped after its time instead of holding "devices".
TEST_F(NetnsDevicesTest, APingThatCannotRunIsNamed) {
    ASSERT_TRUE(lan_.RefuseDatagramIcmp());
    testing::TempFolder hung;
    const std::string script = hung.Write("ping", "#!/bin/sh\nexec /bin/sleep 60\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    testing::TempFolder empty;
    struct Case {
        const char* what;
        std::string path;
        const char* said;
    };
    const Case cases[] = {
        {"missing", empty.Path(),
         "tarn-update: ping could not be started (No such file or directory): the local /24 "
         "was not searched."},
        {"hanging", hung.Path(), "tarn-update: 255 pings did not end in time and were stopped."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(lan_.FlushPcNeighbours());
        const Listed listed = List(true, c.path.c_str());
        EXPECT_NE(listed.note.find(c.said), std::string::npos) << listed.note;
        EXPECT_LT(listed.took, std::chrono::seconds(30));
    }
}

}  // namespace
}  // namespace tarn
