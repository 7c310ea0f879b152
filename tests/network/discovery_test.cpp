/*
 * Runs speaker discovery against a simulated module on loopback, with a scripted ARP table
 * supplying the candidate addresses. A candidate gets up to three attempts, and the outcome ends
 * up both in the speaker table and in a tagged log, which several tests compare character by
 * character. NetworkProbe presets updater fields, so that a test can tell a value the call wrote
 * from one that was already there. StartModule comes before any use of module_ or updater_.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "network/network_worker.h"
#include "tests/network/module_fixture.h"
#include "tests/support/loopback_listener.h"

namespace tarn {
namespace {

using testing::kModuleMac;
using testing::ModuleFixture;

// Spacing counts, since the result is compared with whole logs. The start tag is left open here;
// the tests append " </start>" where the candidate is finished.
std::string Candidate(int k, const std::string& ip) {
    return " <Start><IP>TarnWIFIIP[" + std::to_string(k) + "]: " + ip + "</IP> ";
}
// Wraps the steps in the attempt number, so attempt 0 opens with <0> and closes with </0>. An
// attempt that is still running has no closing tag and can't be built with this.
std::string Attempt(int a, const std::string& steps) {
    return " <" + std::to_string(a) + "> " + steps + " </" + std::to_string(a) + "> ";
}
const std::string kBlDisconnect = " <IPConnect>BLIndex disconnect </IPConnect>";
// The boot-loader page is tried first; its answer is invalid for a module in normal mode, so the
// index page is fetched next and the version read after it.
const std::string kFoundAtFirstAttempt = Attempt(0,
                                                 " <IPConnect>BLIndex connect </IPConnect>"
                                                 " <BLIndex> Get Success </BLIndex>"
                                                 " <BLIndex> Get Success but invalid</BLIndex>"
                                                 " <IPConnect> Index connect </IPConnect>"
                                                 " <Index> Get Success </Index>"
                                                 " <Index> Get Success and valid</Index>"
                                                 " <GetVersion> Success </GetVersion>");

class DiscoveryTest : public ModuleFixture {};

TEST_F(DiscoveryTest, ADeadFirstCandidateThenASpeaker) {
    StartModule();
    facts_.SetArpEntries({{"127.0.0.2", "84-17-15-00-00-01"}, {"127.0.0.1", kModuleMac}});
    NetworkProbe::selectedSpeaker(*updater_) = 4;
    ASSERT_TRUE(updater_->DiscoverSpeakers());
    // The speaker was candidate 1 but lands in entry 0: confirmed speakers are packed to the front
    // of the table, and the preset selection 4 goes back to 0.
    EXPECT_EQ(updater_->speakerCount(), 1);
    EXPECT_EQ(updater_->selectedSpeaker(), 0);
    const SpeakerTable table = updater_->Speakers();
    EXPECT_EQ(table.speakerIp[0], "127.0.0.1");
    EXPECT_EQ(table.speakerMac[0], kModuleMac);
    EXPECT_EQ(table.speakerName[0], u"Tarn Living Room");
    EXPECT_EQ(table.speakerWifiVersion[0], (std::array<std::uint8_t, 4>{1, 2, 0, 1}));
    EXPECT_EQ(table.speakerInBootLoader[0], 0);
    // Entry 1 keeps what the ARP step left there.
    EXPECT_EQ(table.speakerIp[1], "127.0.0.1");

    const std::string& found = kFoundAtFirstAttempt;
    EXPECT_EQ(updater_->WifiLog(),
              " <GetWiFiCurrentVersion>  " + Candidate(0, "127.0.0.2") + Attempt(0, kBlDisconnect) +
                  Attempt(1, kBlDisconnect) + Attempt(2, kBlDisconnect) + " </start>" +
                  Candidate(1, "127.0.0.1") + found + " </start>" + " </GetWiFiCurrentVersion>  ");
}

// The window closes while one candidate hangs: the report, written at once, must hold what every
// candidate had reached, in table order and in the words a finished discovery writes.
TEST_F(DiscoveryTest, ACloseMidwayKeepsTheLinesReachedInOrder) {
    StartModule();
    // A host that accepts connections on the module's port and never answers.
    const testing::LoopbackListener hanging(4, "127.0.0.2", module_->Port());
    ASSERT_TRUE(hanging.ok());
    // The hang lasts until the close cancels it, not a stall time-out.
    Config config = config_;
    config.httpStallTimeoutMs = 120000;
    const std::string hangingMac = "84-17-15-00-00-02";
    // Written out by hand because attempt 0 is still open at the close: connected, but without an
    // answer or a closing tag.
    const std::string reached = " <0>  <IPConnect>BLIndex connect </IPConnect>";
    const std::string foundBlock = kFoundAtFirstAttempt + " </start>";
    struct Case {
        const char* name;
        std::vector<NeighbourEntry> arp;
        std::vector<std::string> shownAtClose;  // after the opening tag, in this order
    };
    // In the second case the later candidate has finished while the first still hangs, so its
    // lines must show without waiting for the one before it, and still in table order.
    const Case cases[] = {
        {"the hanging candidate last",
         {{"127.0.0.1", kModuleMac}, {"127.0.0.2", hangingMac}},
         {Candidate(0, "127.0.0.1") + foundBlock, Candidate(1, "127.0.0.2") + reached}},
        {"the hanging candidate first",
         {{"127.0.0.2", hangingMac}, {"127.0.0.1", kModuleMac}},
         {Candidate(0, "127.0.0.2") + reached, Candidate(1, "127.0.0.1") + foundBlock}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        facts_.SetArpEntries(c.arp);
        CWifiUpdater updater(config, clock_, facts_);
        std::string expected = " <GetWiFiCurrentVersion>  ";
        for (const std::string& piece : c.shownAtClose) expected += piece;

        std::thread discovery([&] { updater.DiscoverSpeakers(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls until both candidates have got as far as expected. Running into the 20 s limit is
        // not reported here but by the comparison of atClose below.
        while (updater.WifiLog() != expected && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        updater.RequestStop();  // the window closes; the report reads the log right away
        const std::string atClose = updater.WifiLog();
        // Has to precede the join: with a stall limit of 120 s the hanging request would otherwise
        // keep the join waiting for minutes.
        updater.StopWork();  // later the worker's requests are cancelled
        discovery.join();
        EXPECT_EQ(atClose, expected);

        // The finished log keeps each piece shown at the close, in the same order.
        const std::string finished = updater.WifiLog();
        // Each search starts where the previous piece was found, so a piece that moved ahead of it
        // is missed and fails the test.
        std::size_t at = 0;
        for (const std::string& piece : c.shownAtClose) {
            at = finished.find(piece, at);
            ASSERT_NE(at, std::string::npos) << piece << "\nin " << finished;
        }
        EXPECT_TRUE(finished.ends_with(" </start> </GetWiFiCurrentVersion>  ")) << finished;
    }
}

TEST_F(DiscoveryTest, BootLoaderModeIsNamedByItsAddress) {
    sim::WifiModuleOptions options;
    options.bootLoader = true;
    StartModule(options);
    ASSERT_TRUE(updater_->DiscoverSpeakers());
    const SpeakerTable table = updater_->Speakers();
    EXPECT_EQ(table.speakerName[0], u"127.0.0.1");
    EXPECT_EQ(table.speakerWifiVersion[0], (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(table.speakerInBootLoader[0], 1);
    // The version line follows the boot-loader page directly, with no index step between, because
    // a valid boot-loader page settles the attempt.
    EXPECT_NE(updater_->WifiLog().find(" <BLIndex> Get Success and valid</BLIndex>"
                                       " <GetVersion> Success </GetVersion> </0> "),
              std::string::npos);
}

TEST_F(DiscoveryTest, NamePositionAndLength) {
    struct Case {
        int position;
        std::string name;
        bool confirmed;
        std::u16string stored;
    };
    // Position 170 is one too early for the name to be accepted, 171 already works. The last name
    // has 31 characters and is stored cut to 30.
    const Case cases[] = {
        {170, "At170", false, u""},
        {171, "At171", true, u"At171"},
        {300, "abcdefghijklmnopqrstuvwxyz01234", true, u"abcdefghijklmnopqrstuvwxyz0123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        sim::WifiModuleOptions options;
        options.namePosition = c.position;
        options.name = c.name;
        StartModule(options);
        EXPECT_EQ(updater_->DiscoverSpeakers(), c.confirmed);
        EXPECT_EQ(updater_->Speakers().speakerName[0], c.stored);
        EXPECT_EQ(
            updater_->WifiLog().find("<GetVersion> unsuccess </GetVersion>") != std::string::npos,
            !c.confirmed);
    }
}

TEST_F(DiscoveryTest, AllCandidatesFailingLeaveACompleteLog) {
    sim::WifiModuleOptions options;
    options.errorPages = true;
    StartModule(options);
    facts_.SetArpEntries({{"127.0.0.1", kModuleMac}, {"127.0.0.3", "84-17-15-00-00-03"}});
    NetworkProbe::speakerCount(*updater_) = 2;
    EXPECT_FALSE(updater_->DiscoverSpeakers());
    EXPECT_EQ(updater_->speakerCount(), 2);  // a failed discovery keeps the count

    // Both pages arrive, hence Get Success, but neither is valid, so no version step follows.
    const std::string errorPages =
        " <IPConnect>BLIndex connect </IPConnect>"
        " <BLIndex> Get Success </BLIndex>"
        " <BLIndex> Get Success but invalid</BLIndex>"
        " <IPConnect> Index connect </IPConnect>"
        " <Index> Get Success </Index>"
        " <Index> Get Success but invalid</Index>";
    EXPECT_EQ(updater_->WifiLog(), " <GetWiFiCurrentVersion>  " + Candidate(0, "127.0.0.1") +
                                       Attempt(0, errorPages) + Attempt(1, errorPages) +
                                       Attempt(2, errorPages) + " </start>" +
                                       Candidate(1, "127.0.0.3") + Attempt(0, kBlDisconnect) +
                                       Attempt(1, kBlDisconnect) + Attempt(2, kBlDisconnect) +
                                       " </start>" + " </GetWiFiCurrentVersion>  ");
}

TEST_F(DiscoveryTest, NoPrefixedEntryLogsNothing) {
    StartModule();
    // Unlike 84-17-15-00-00-01 above, this address doesn't pass the prefix check, so there is no
    // candidate: nothing is requested and not even the outer log tags are written.
    facts_.SetArpEntries({{"127.0.0.1", "00-11-22-33-44-55"}});
    EXPECT_FALSE(updater_->DiscoverSpeakers());
    EXPECT_EQ(updater_->WifiLog(), "");
    EXPECT_TRUE(module_->Requests().empty());
}

TEST_F(DiscoveryTest, ResetStateAndWebOrigin) {
    StartModule();
    updater_->SetWifiFirmwarePath("/tmp/fw");
    ASSERT_TRUE(updater_->DiscoverSpeakers());
    updater_->EditSpeakers([](SpeakerTable& table) { table.speakerIp[1] = "192.168.1.23"; });
    NetworkProbe::selectedSpeaker(*updater_) = 1;
    updater_->SetWebOrigin();
    EXPECT_EQ(updater_->WebOrigin(), "http://192.168.1.23");

    // Moved away from the values expected after ResetState, so that the checks fail if it leaves
    // one alone.
    NetworkProbe::rebootCountdown(*updater_) = 3;
    NetworkProbe::discoverRequest(*updater_) = 0;
    NetworkProbe::selectionConfirmed(*updater_) = 0;
    NetworkProbe::primeArpCache(*updater_) = false;
    const std::string log = updater_->WifiLog();
    // Clears the speaker count and table and restores the countdown and the three flags. The log,
    // the firmware path and the selection survive, so the selection can still be 1 with no speaker
    // counted.
    updater_->ResetState();
    EXPECT_EQ(updater_->rebootCountdown(), 500);
    EXPECT_TRUE(updater_->discoverRequest());
    EXPECT_TRUE(updater_->selectionConfirmed());
    EXPECT_TRUE(updater_->primeArpCache());
    EXPECT_EQ(updater_->speakerCount(), 0);
    EXPECT_EQ(updater_->WifiLog(), log);
    EXPECT_EQ(updater_->WifiFirmwarePath(), "/tmp/fw");
    EXPECT_EQ(updater_->selectedSpeaker(), 1);
    EXPECT_EQ(updater_->Speakers().speakerIp[0], "");
}

}  // namespace
}  // namespace tarn
