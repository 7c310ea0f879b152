#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "network/network_worker.h"
#include "tests/network/module_fixture.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

using testing::kModuleMac;
using testing::ModuleFixture;

class WorkerTest : public ModuleFixture {
  protected:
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
    EXPECT_EQ(updater_->discoverFailed.load(), 1);
    EXPECT_EQ(updater_->discoverRequest.load(), 1);
    EXPECT_FALSE(updater_->primeArpCache.load());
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
    facts_.SetHiddenUntilPinged({{"127.0.0.1", kModuleMac}});
    updater_->refreshSubnetRequest = 1;
    NetworkWorker::RunPass(*updater_);
    EXPECT_EQ(updater_->discoverRequest.load(), 0);
    EXPECT_EQ(updater_->discoverFailed.load(), 0);
    EXPECT_EQ(updater_->refreshSubnetRequest.load(), 0);
    EXPECT_EQ(updater_->speakerCount.load(), 1);
}

TEST_F(WorkerTest, PingFailuresCountToThreeAndHold) {
    StartModule();
    SelectModule();
    updater_->discoverRequest = 0;
    updater_->pingRequest = 1;
    facts_.SetAnswering({});
    for (int expected : {1, 2, 3, 3}) {
        NetworkWorker::RunPass(*updater_);
        EXPECT_EQ(updater_->pingFailures.load(), expected);
        EXPECT_EQ(updater_->pingRequest.load(), 1);
    }
    facts_.SetAnswering({"127.0.0.1"});
    NetworkWorker::RunPass(*updater_);
    EXPECT_EQ(updater_->pingFailures.load(), 0);
    EXPECT_EQ(updater_->pingRequest.load(), 0);
}

TEST_F(WorkerTest, ReturnCheckAsksForTheStatusPageUnlessAborted) {
    StartModule();
    SelectModule();
    updater_->discoverRequest = 0;
    updater_->rebootCountdown = 50;
    updater_->abortUpdate = 1;
    NetworkWorker::RunPass(*updater_);
    EXPECT_EQ(updater_->rebootCountdown.load(), 50);
    EXPECT_TRUE(module_->Requests().empty());
    updater_->abortUpdate = 0;
    NetworkWorker::RunPass(*updater_);
    EXPECT_EQ(updater_->rebootCountdown.load(), 0);
    ASSERT_EQ(module_->Requests().size(), 1u);
    EXPECT_EQ(module_->Requests()[0].path, "/index.asp");
}

TEST_F(WorkerTest, AModuleThatNeverReturnsKeepsTheReturnCheckWaiting) {
    sim::WifiModuleOptions options;
    options.neverReturn = true;
    StartModule(options);
    SelectModule();
    testing::TempFolder folder;
    updater_->SetWifiFirmwarePath(folder.Write("fw", "image"));
    updater_->discoverRequest = 0;
    updater_->RunWifiUpdate();
    ASSERT_EQ(updater_->rebootCountdown.load(), 500);
    ASSERT_TRUE(WaitFor([&] { return module_->Reboots() == 1 && !module_->Answering(); }));
    updater_->rebootCountdown = 100;
    for (int pass = 0; pass < 5; ++pass) NetworkWorker::RunPass(*updater_);
    EXPECT_EQ(updater_->rebootCountdown.load(), 100);
}

TEST_F(WorkerTest, TheThreadDiscoversUpdatesAndStops) {
    testing::TempFolder folder;
    StartModule();
    NetworkWorker worker(*updater_);
    worker.Start();
    ASSERT_TRUE(WaitFor([&] { return updater_->discoverRequest.load() == 0; }));
    EXPECT_EQ(updater_->speakerCount.load(), 1);

    updater_->SetWebOrigin();
    updater_->SetWifiFirmwarePath(folder.Write("fw", "image"));
    updater_->updateRequest = 1;
    ASSERT_TRUE(WaitFor([&] {
        return updater_->rebootCountdown.load() == 500 && updater_->wifiProgress.load() == 1000;
    }));
    // The supervisor counts the reboot wait down; the worker sees the module come back.
    updater_->rebootCountdown = 100;
    ASSERT_TRUE(WaitFor([&] { return updater_->rebootCountdown.load() == 0; }));
    EXPECT_EQ(module_->Image(), "image");
    EXPECT_TRUE(worker.Stop(std::chrono::milliseconds(5000)));
    EXPECT_EQ(updater_->running.load(), 0);
}

TEST_F(WorkerTest, StopEndsAnUpdateThatWaitsForAModule) {
    sim::WifiModuleOptions options;
    options.stallUploadAt = 10;
    StartModule(options);
    testing::TempFolder folder;
    NetworkWorker worker(*updater_);
    worker.Start();
    ASSERT_TRUE(WaitFor([&] { return updater_->discoverRequest.load() == 0; }));
    updater_->SetWifiFirmwarePath(folder.Write("fw", "image"));
    updater_->updateRequest = 1;
    ASSERT_TRUE(WaitFor([&] { return updater_->wifiProgress.load() == 50; }));
    EXPECT_TRUE(worker.Stop(std::chrono::milliseconds(5000)));
}

}  // namespace
}  // namespace tarn
