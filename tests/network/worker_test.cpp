/*
 * Runs the network worker's passes against a simulated module or a canned server on 127.0.0.1.
 * Most tests call RunPass on their own thread, so the request flags and counters can be checked
 * after each pass; two start the real thread and poll its results with WaitFor. NetworkProbe sets
 * the updater's internal state directly. A new updater already asks for discovery, so tests of a
 * later step clear discoverRequest first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "network/network_worker.h"
#include "tests/network/module_fixture.h"
#include "tests/support/canned_http_server.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

using testing::kModuleMac;
using testing::ModuleFixture;

class WorkerTest : public ModuleFixture {
  protected:
    // Checks the condition every 5 ms and returns false once the time is up, so a worker that
    // hangs fails the test instead of blocking it. The condition runs on the test's thread, and
    // the limit is looked at only between calls, so the condition itself must not block.
    template <class Done>
    bool WaitFor(Done done, int seconds = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST_F(WorkerTest, WithoutASpeakerItFailsPrimesOnceAndKeepsTrying) {
    StartModule();
    facts_.SetArpEntries({});
    NetworkWorker::RunPass(*updater_);
    EXPECT_TRUE(updater_->discoverFailed());
    EXPECT_TRUE(updater_->discoverRequest());
    EXPECT_FALSE(updater_->primeArpCache());
    EXPECT_EQ(facts_.EchoCount(), 255);
    EXPECT_EQ(facts_.Echoed().front(), "127.0.0.0");
    EXPECT_EQ(facts_.Echoed().back(), "127.0.0.254");
    EXPECT_EQ(updater_->SubnetPrefix(), " 127.0.0.");
    NetworkWorker::RunPass(*updater_);
    EXPECT_EQ(facts_.EchoCount(), 255);
}

TEST_F(WorkerTest, ARefreshRequestPrimesBeforeTheFirstDiscovery) {
    StartModule();
    facts_.SetArpEntries({});
    // The entry shows up only after its address has been pinged. Finding it within a single pass
    // therefore proves that the priming ran before the discovery.
    facts_.SetHiddenUntilPinged({{"127.0.0.1", kModuleMac}});
    NetworkProbe::refreshSubnetRequest(*updater_) = 1;
    NetworkWorker::RunPass(*updater_);
    EXPECT_FALSE(updater_->discoverRequest());
    EXPECT_FALSE(updater_->discoverFailed());
    EXPECT_FALSE(updater_->refreshSubnetRequest());
    EXPECT_EQ(updater_->speakerCount(), 1);
}

TEST_F(WorkerTest, PingFailuresCountToThreeAndHold) {
    StartModule();
    SelectModule();
    NetworkProbe::discoverRequest(*updater_) = 0;
    NetworkProbe::pingRequest(*updater_) = 1;
    // Pings are answered by the facts object, not by the simulated module, so the running module
    // counts as silent until its address is put back.
    facts_.SetAnswering({});
    // The count stops at 3, and the request stays set so that the next pass pings again. One
    // answer later resets the count to 0 and ends the request.
    for (int expected : {1, 2, 3, 3}) {
        NetworkWorker::RunPass(*updater_);
        EXPECT_EQ(updater_->pingFailures(), expected);
        EXPECT_TRUE(updater_->pingRequest());
    }
    facts_.SetAnswering({"127.0.0.1"});
    NetworkWorker::RunPass(*updater_);
    EXPECT_EQ(updater_->pingFailures(), 0);
    EXPECT_FALSE(updater_->pingRequest());
}

TEST_F(WorkerTest, ReturnCheckAsksForTheStatusPageUnlessAborted) {
    StartModule();
    SelectModule();
    NetworkProbe::discoverRequest(*updater_) = 0;
    // The return check runs at counts such as 50 and 100, but not yet at the 500 an update starts
    // from. A pass does not count down by itself: with the abort flag set, 50 stays 50 and no
    // request reaches the module.
    NetworkProbe::rebootCountdown(*updater_) = 50;
    NetworkProbe::abortUpdate(*updater_) = 1;
    NetworkWorker::RunPass(*updater_);
    EXPECT_EQ(updater_->rebootCountdown(), 50);
    EXPECT_TRUE(module_->Requests().empty());
    NetworkProbe::abortUpdate(*updater_) = 0;
    NetworkWorker::RunPass(*updater_);
    EXPECT_EQ(updater_->rebootCountdown(), 0);
    ASSERT_EQ(module_->Requests().size(), 1u);
    EXPECT_EQ(module_->Requests()[0].path, "/index.asp");
}

// After the reboot, whatever answers on the module's address and port decides nothing unless it
// is the module's own status page: another server there must not end the reboot wait.
TEST_F(WorkerTest, ReturnCheckCountsOnlyTheModulesStatusPage) {
    using testing::CannedHttpServer;
    sim::WifiModuleOptions returned;
    returned.name = "Tarn Returned";
    const std::string statusPage =
        sim::WifiModuleSim::StatusPage(returned, sim::WifiModuleSim::VersionTextOf(1, 3, 0, 2));
    // This page comes with status 200, is padded with 300 blanks and holds a form with an input
    // value, so neither the status, the length nor such markup is enough to pass for the module's
    // page.
    const std::string otherSite = "<html><head><title>Router</title></head><body>" +
                                  std::string(300, ' ') +
                                  "<form><input id=\"user\" value=\"admin\"></form></body></html>";
    struct Case {
        const char* name;
        std::string answer;
        bool back;
    };
    // The last answer contains a zero byte, so its length of 16 is given explicitly; built from
    // the literal alone, the string would end after three bytes.
    const Case cases[] = {
        {"the module's status page", CannedHttpServer::HttpAnswer(200, "OK", statusPage), true},
        {"a 404", CannedHttpServer::HttpAnswer(404, "Not Found", "<h1>Not Found</h1>"), false},
        {"the module's error page",
         CannedHttpServer::HttpAnswer(200, "OK", sim::WifiModuleSim::ErrorPage()), false},
        {"another site's page", CannedHttpServer::HttpAnswer(200, "OK", otherSite), false},
        {"bytes that are no HTTP", std::string("\x16\x03\x01\x00\xa5garbage\r\n\r\n", 16), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedHttpServer server(c.answer);
        ASSERT_TRUE(server.ok());
        // The port is known only once the server runs, so the settings are filled in after it
        // starts and before the updater is built from them.
        config_.wifiModulePort = server.port();
        config_.httpConnectTimeoutMs = 1000;
        config_.httpStallTimeoutMs = 2000;
        CWifiUpdater updater(config_, clock_, facts_);
        // The address is entered by hand because discovery is switched off for this pass.
        updater.EditSpeakers([](SpeakerTable& table) { table.speakerIp[0] = "127.0.0.1"; });
        NetworkProbe::discoverRequest(updater) = 0;
        NetworkProbe::rebootCountdown(updater) = 100;
        NetworkWorker::RunPass(updater);
        // Shows that the page was really asked for; without this, the refused cases would also
        // pass if no request were sent.
        EXPECT_GE(server.answered(), 1);
        EXPECT_EQ(updater.rebootCountdown(), c.back ? 0 : 100);
        const auto version = updater.ReturnedWifiVersion();
        // This has to be an ASSERT, because the version is dereferenced below when one is
        // expected.
        ASSERT_EQ(version.has_value(), c.back);
        if (c.back) {
            EXPECT_EQ(*version, (std::array<std::uint8_t, 4>{1, 3, 0, 2}));
        }
    }
}

TEST_F(WorkerTest, AModuleThatNeverReturnsKeepsTheReturnCheckWaiting) {
    sim::WifiModuleOptions options;
    options.neverReturn = true;
    StartModule(options);
    SelectModule();
    testing::TempFolder folder;
    updater_->SetWifiFirmwarePath(folder.Write("fw", "image"));
    NetworkProbe::discoverRequest(*updater_) = 0;
    updater_->RunWifiUpdate();
    ASSERT_EQ(updater_->rebootCountdown(), 500);
    // Until it goes silent, the module can still serve its old status page, which would end the
    // wait at once. Only after that may the count be moved to 100, where the passes start to ask.
    ASSERT_TRUE(WaitFor([&] { return module_->Reboots() == 1 && !module_->Answering(); }));
    NetworkProbe::rebootCountdown(*updater_) = 100;
    for (int pass = 0; pass < 5; ++pass) NetworkWorker::RunPass(*updater_);
    // Five unanswered checks neither lower the count nor end the wait.
    EXPECT_EQ(updater_->rebootCountdown(), 100);
}

TEST_F(WorkerTest, TheThreadDiscoversUpdatesAndStops) {
    testing::TempFolder folder;
    StartModule();
    NetworkWorker worker(*updater_);
    worker.Start();
    // The update needs a known speaker, so the first discovery has to be over before one is
    // requested.
    ASSERT_TRUE(WaitFor([&] { return !updater_->discoverRequest(); }));
    EXPECT_EQ(updater_->speakerCount(), 1);

    updater_->SetWebOrigin();
    updater_->SetWifiFirmwarePath(folder.Write("fw", "image"));
    // Read before the update is requested; later, the module might already have restarted with its
    // new version. The path is set before the request for a similar reason, as the thread may act
    // on the flag at once.
    const std::string firmwareBefore = module_->VersionText();
    NetworkProbe::updateRequest(*updater_) = 1;
    ASSERT_TRUE(WaitFor(
        [&] { return updater_->rebootCountdown() == 500 && updater_->wifiProgress() == 1000; }));
    // The module goes silent a moment after its last flashing reply; until then it still shows
    // the old firmware. The supervisor's real count from 500 to 100 takes 40 s, far longer, so
    // wait here for the restart (its new version text) before the count reaches the check.
    ASSERT_TRUE(WaitFor([&] { return module_->VersionText() != firmwareBefore; }));
    NetworkProbe::rebootCountdown(*updater_) = 100;
    ASSERT_TRUE(WaitFor([&] { return updater_->rebootCountdown() == 0; }));
    EXPECT_EQ(module_->Image(), "image");
    // The module restarts one patch higher with an image that names no version.
    EXPECT_EQ(updater_->ReturnedWifiVersion(), (std::array<std::uint8_t, 4>{1, 2, 1, 1}));
    EXPECT_TRUE(worker.Stop(std::chrono::milliseconds(5000)));
    EXPECT_FALSE(updater_->running());
}

TEST_F(WorkerTest, StopEndsAnUpdateThatWaitsForAModule) {
    sim::WifiModuleOptions options;
    options.stallUploadAt = 10;
    StartModule(options);
    testing::TempFolder folder;
    NetworkWorker worker(*updater_);
    worker.Start();
    ASSERT_TRUE(WaitFor([&] { return !updater_->discoverRequest(); }));
    updater_->SetWifiFirmwarePath(folder.Write("fw", "image"));
    NetworkProbe::updateRequest(*updater_) = 1;
    // Waits until the update is inside the stalled upload. If Stop came earlier, the test could
    // pass without ever interrupting a waiting transfer.
    ASSERT_TRUE(WaitFor([&] { return updater_->wifiProgress() == 50; }));
    EXPECT_TRUE(worker.Stop(std::chrono::milliseconds(5000)));
}

}  // namespace
}  // namespace tarn
