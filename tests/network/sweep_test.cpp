/*
 * Runs the address sweep against a simulated module and scripted ARP and ping facts, then checks
 * the speaker table it leaves behind. A test says which hosts ARP lists and which appear only once
 * pinged, starts the sweep and waits for its thread before reading results. The sweep pings the
 * selected speaker's subnet, reads the ARP table again and refills the speaker table from entry 0.
 * The last test ties this to the network worker, whose return check succeeds once the table holds
 * the module's new address.
 */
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

class SweepTest : public ModuleFixture {
  protected:
    // Joins only once the sweep reports done, so a stuck sweep gives false after 20 seconds
    // instead of blocking the test in the join.
    bool WaitForSweep() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!updater_->sweepDone()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        updater_->JoinSweep();
        return true;
    }
};

TEST_F(SweepTest, PingsTheWholeSubnetAndFindsTheMacAgain) {
    StartModule();
    // The module starts in entry 1 at an old address, so the checks below can tell that the sweep
    // moved it to entry 0, cleared entry 1 and dropped the name. The prefix "10.0.0." also comes
    // from this entry.
    updater_->EditSpeakers([](SpeakerTable& table) {
        table.speakerIp[1] = "10.0.0.7";
        table.speakerMac[1] = kModuleMac;
        table.speakerName[1] = u"Old name";
    });
    NetworkProbe::selectedSpeaker(*updater_) = 1;
    facts_.SetArpEntries({});
    facts_.SetHiddenUntilPinged({{"10.0.0.200", kModuleMac}});
    // The supervisor sets it as it starts the sweep; set first here, so that a simulated sweep
    // that ends at once cannot end before it and leave it set.
    NetworkProbe::abortUpdate(*updater_) = 1;
    updater_->StartAddressSweep();
    ASSERT_TRUE(WaitForSweep());

    EXPECT_EQ(updater_->SubnetPrefix(), "10.0.0.");
    // One ping for each last number from 0 to 255, both ends included.
    EXPECT_EQ(facts_.PingCount(), 256);
    const auto pinged = facts_.Pinged();
    EXPECT_NE(std::find(pinged.begin(), pinged.end(), "10.0.0.0"), pinged.end());
    EXPECT_NE(std::find(pinged.begin(), pinged.end(), "10.0.0.255"), pinged.end());
    EXPECT_EQ(updater_->sweepProgress(), 256);
    EXPECT_TRUE(updater_->speakerSearched());
    EXPECT_FALSE(updater_->abortUpdate());
    EXPECT_EQ(updater_->selectedSpeaker(), 0);
    const SpeakerTable table = updater_->Speakers();
    EXPECT_EQ(table.speakerIp[0], "10.0.0.200");
    EXPECT_EQ(table.speakerMac[0], kModuleMac);
    EXPECT_EQ(table.speakerName[0], u"");
    EXPECT_EQ(table.speakerIp[1], "");
    // Slots are indexed by the last number of the address, so slot 200 keeps the ping output for
    // 10.0.0.200.
    EXPECT_NE(updater_->SweepSlot(200).find("2 packets transmitted"), std::string::npos);
}

TEST_F(SweepTest, ASweepThatFindsNothingLeavesAnEmptyTable) {
    StartModule();
    SelectModule();
    facts_.SetArpEntries({});
    updater_->StartAddressSweep();
    ASSERT_TRUE(WaitForSweep());
    EXPECT_EQ(updater_->Speakers().speakerIp[0], "");
    EXPECT_TRUE(updater_->speakerSearched());
}

// A module that answers the sweep's ping stands among the answered hosts and again in the table
// read after them: it is one speaker, in entry 0 only.
TEST_F(SweepTest, AModuleThatAnswersTheSweepFillsEntryZeroOnly) {
    StartModule();
    SelectModule();
    facts_.SetArpEntries({});
    facts_.SetHiddenUntilPinged({{"127.0.0.200", kModuleMac}});
    facts_.SetAnswering({"127.0.0.200"});
    updater_->StartAddressSweep();
    ASSERT_TRUE(WaitForSweep());
    const SpeakerTable table = updater_->Speakers();
    EXPECT_EQ(table.speakerIp[0], "127.0.0.200");
    EXPECT_EQ(table.speakerMac[0], kModuleMac);
    for (std::size_t i = 1; i < kSpeakerSlots; ++i) {
        EXPECT_EQ(table.speakerIp[i], "") << i;
        EXPECT_EQ(table.speakerMac[i], "") << i;
    }
}

TEST_F(SweepTest, AModuleThatReturnsElsewhereIsFoundAndAnswersThere) {
    sim::WifiModuleOptions options;
    options.returnAddress = "127.0.0.77";
    options.rebootMs = 10000;
    StartModule(options);
    SelectModule();
    facts_.SetHiddenUntilPinged({{"127.0.0.77", kModuleMac}});
    testing::TempFolder folder;
    updater_->SetWifiFirmwarePath(folder.Write("fw", "image"));
    NetworkProbe::discoverRequest(*updater_) = 0;
    updater_->RunWifiUpdate();
    ASSERT_EQ(updater_->rebootCountdown(), 500);

    // Not back at the old address: the return check keeps failing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // One deadline covers the three waits, including the ten-second reboot. The first wait sees
    // the reboot begin and the second sees the module fall silent; a pass before that could still
    // reach the old page and end the countdown.
    while (module_->Reboots() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (module_->Answering() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    NetworkProbe::rebootCountdown(*updater_) = 100;
    for (int pass = 0; pass < 5; ++pass) NetworkWorker::RunPass(*updater_);
    EXPECT_EQ(updater_->rebootCountdown(), 100);

    // Wait until the module answers at its new address, then sweep.
    while (!module_->Answering() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(module_->Address(), "127.0.0.77");
    facts_.SetArpEntries({});  // the old entry has expired meanwhile
    updater_->StartAddressSweep();
    ASSERT_TRUE(WaitForSweep());
    EXPECT_EQ(updater_->Speakers().speakerIp[0], "127.0.0.77");
    // Entry 0 now holds the new address, so a single pass finds the status page and clears the
    // countdown.
    NetworkWorker::RunPass(*updater_);
    EXPECT_EQ(updater_->rebootCountdown(), 0);
}

}  // namespace
}  // namespace tarn
