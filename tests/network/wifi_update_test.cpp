/*
 * Runs firmware updates against a simulated module and checks the countdowns, the progress value
 * and the requests the module received. Prepare starts the module, writes an image to a temporary
 * folder and points the updater at both. RunWifiUpdate blocks its caller, so a test that must
 * abort or expire a countdown midway starts a second thread in the role of the supervisor. After
 * the flashing the module reboots, and its return is seen by the worker's passes or by
 * TrackFlashingAndReboot.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "network/network_worker.h"
#include "network/upload_body.h"
#include "tests/network/module_fixture.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

using testing::ModuleFixture;

using namespace std::string_literals;
// The s suffix keeps the full length. A plain literal would end at the zero byte after "TARNWIFI",
// and the version text the module later reports would be missing.
const std::string kImage = "TARNWIFI\0\x01\x02 p6.13000000010000000000 end"s;

class WifiUpdateTest : public ModuleFixture {
  protected:
    // Boot-loader mode has to be set on both sides, in the simulated module and in the selection
    // made for the updater; the argument overrides the value in the options.
    void Prepare(sim::WifiModuleOptions options = {}, int bootLoader = 0) {
        options.bootLoader = bootLoader != 0;
        StartModule(options);
        SelectModule(bootLoader);
        updater_->SetWifiFirmwarePath(folder_.Write("WIFITarnUpdate.fw", kImage));
    }
    std::vector<std::string> PathsAndBodies() {
        std::vector<std::string> seen;
        for (const auto& request : module_->Requests()) {
            std::string entry = request.path;
            // Short bodies are kept because they tell the polls apart: "pollStatus=1" has 12
            // characters. The upload body is longer and leaves just its path.
            if (request.body.size() < 20) entry += " " + request.body;
            // Consecutive repeats collapse into one entry, since how often a poll repeats depends
            // on timing.
            if (seen.empty() || seen.back() != entry) seen.push_back(entry);
        }
        return seen;
    }
    testing::TempFolder folder_;
};

TEST_F(WifiUpdateTest, AWholeUpdateFollowsTheModuleToItsReboot) {
    Prepare();
    updater_->RunWifiUpdate();
    EXPECT_EQ(updater_->wifiProgress(), 1000);
    EXPECT_FALSE(updater_->uploadDone());
    EXPECT_EQ(updater_->rebootCountdown(), 500);
    EXPECT_EQ(updater_->flashCountdown(), 240);
    EXPECT_EQ(updater_->updateCountdown(), 42);
    EXPECT_EQ(updater_->reconnectCountdown(), 180);
    EXPECT_FALSE(updater_->firmwareFileFailed());
    EXPECT_EQ(module_->Image(), kImage);

    EXPECT_EQ(PathsAndBodies(), (std::vector<std::string>{
                                    "/goform/aformHandlerSetNetFwUpdate readyStatus=0",
                                    "/goform/aformNetFwHandler pollStatus=0",
                                    "/goform/aformNetFwUpdateHandler",
                                    "/goform/aformNetFwHandler pollStatus=1",
                                    "/goform/aformNetFwHandler pollStatus=2",
                                    "/goform/aformNetFwHandler pollStatus=3",
                                    "/goform/aformNetFwHandler pollStatus=4",
                                }));
    for (const auto& request : module_->Requests()) {
        if (request.path != "/goform/aformNetFwUpdateHandler") continue;
        EXPECT_EQ(request.body, BuildUploadBody(kImage));
        // The pointer is checked before it is read. It leads to the whole header line, name
        // included.
        ASSERT_NE(request.Header("Origin"), nullptr);
        EXPECT_EQ(*request.Header("Origin"), "Origin:http://127.0.0.1");
    }

    // The module comes back with the version of the image; the worker's return check sees it.
    // Its reboot begins a moment after the flashing ended: the check starts once it went silent.
    for (int wait = 0; wait < 500 && (module_->Reboots() == 0 || module_->Answering()); ++wait)
        clock_.Sleep(Clock::Millis(10));
    // No supervisor runs here to count down from 500, so the test sets 100 itself. The loop then
    // allows up to 200 passes, 100 ms apart.
    NetworkProbe::rebootCountdown(*updater_) = 100;
    for (int pass = 0; pass < 200 && updater_->rebootCountdown() != 0; ++pass) {
        NetworkWorker::RunPass(*updater_);
        clock_.Sleep(Clock::Millis(100));
    }
    EXPECT_EQ(updater_->rebootCountdown(), 0);
    EXPECT_EQ(module_->VersionText(), "p6.13000000010000000000");
}

TEST_F(WifiUpdateTest, BootLoaderModeGetsTheUploadFirst) {
    Prepare({}, 1);
    updater_->RunWifiUpdate();
    EXPECT_EQ(updater_->wifiProgress(), 1000);
    const auto seen = PathsAndBodies();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "/goform/aformNetFwUpdateHandler");
    // In normal mode these two requests precede the upload; here they must be absent from the
    // whole run, not just from its start.
    for (const std::string& entry : seen) {
        EXPECT_EQ(entry.find("readyStatus=0"), std::string::npos);
        EXPECT_EQ(entry.find("pollStatus=0"), std::string::npos);
    }
}

TEST_F(WifiUpdateTest, AbortEndsAStalledUpload) {
    sim::WifiModuleOptions options;
    options.stallUploadAt = 40;
    Prepare(options);
    // The upload call does not return while the module stalls, so the abort comes from another
    // thread. A stall at 40 holds the progress at 200, five times the value, and the abort waits
    // for that so that it hits the stalled upload rather than an earlier step.
    std::thread supervisor([this] {
        while (updater_->wifiProgress() < 200)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        NetworkProbe::abortUpdate(*updater_) = 1;
    });
    updater_->RunWifiUpdate();
    supervisor.join();
    EXPECT_EQ(updater_->wifiProgress(), 200);
    EXPECT_FALSE(updater_->uploadDone());
    EXPECT_EQ(updater_->reconnectCountdown(), 180);
    EXPECT_EQ(updater_->rebootCountdown(), 500);
    for (const auto& request : module_->Requests()) EXPECT_NE(request.body, "pollStatus=2");
}

TEST_F(WifiUpdateTest, AFileThatCannotBeReadIsNeverSent) {
    Prepare();
    for (const std::string& path : {folder_.File("missing.fw"), folder_.Path(), std::string()}) {
        SCOPED_TRACE(path);
        // A flag left set by the previous path would satisfy the check below by itself.
        NetworkProbe::firmwareFileFailed(*updater_) = 0;
        updater_->SetWifiFirmwarePath(path);
        updater_->RunWifiUpdate();
        EXPECT_TRUE(updater_->firmwareFileFailed());
        EXPECT_EQ(updater_->reconnectCountdown(), 180);
        EXPECT_EQ(updater_->wifiProgress(), 0);
    }
    EXPECT_TRUE(module_->Requests().empty());
}

// After the flashing countdown a readable status page counts as the module's return only when
// the module went silent in between or shows another version than before the update: a module
// that stalls while flashing keeps its page up.
TEST_F(WifiUpdateTest, StatusPageTestAfterTheFlashingCountdown) {
    using Version = std::array<std::uint8_t, 4>;
    const Version kShown{1, 2, 0, 1};  // what the module's status page says
    struct Case {
        const char* name;
        bool errorPages;
        Version before;    // what discovery recorded
        bool silentFirst;  // the module is away when the countdown runs out, then returns
        bool back;
    };
    for (const Case& c : {
             Case{"new version", false, Version{1, 1, 0, 1}, false, true},
             Case{"other region", false, Version{1, 2, 0, 2}, false, true},
             Case{"same version, never away", false, kShown, false, false},
             Case{"same version, away and back", false, kShown, true, true},
             Case{"error page", true, Version{1, 1, 0, 1}, false, false},
         }) {
        SCOPED_TRACE(c.name);
        sim::WifiModuleOptions options;
        options.errorPages = c.errorPages;
        Prepare(options);
        // This is the version the status page is compared with. A difference in the last number
        // alone, 2 against the page's 1, is enough to count as a return.
        updater_->EditSpeakers(
            [&](SpeakerTable& table) { table.speakerWifiVersion[0] = c.before; });
        NetworkProbe::wifiProgress(*updater_) = 600;
        if (c.silentFirst) module_->Stop();
        // The module is not flashing, so poll 4 has no "z2z"; the supervisor's countdown runs out.
        std::thread supervisor([this, c] {
            while (updater_->flashCountdown() != 240) std::this_thread::yield();
            // Zero is written once the countdown stands at its start value of 240; written sooner,
            // that start value could replace it.
            NetworkProbe::flashCountdown(*updater_) = 0;
            if (c.silentFirst) {
                while (!updater_->webCheckFailed()) std::this_thread::yield();
                // The failed check shows that the updater has met silence, so the module starts
                // only now; starting sooner could hide its absence.
                NetworkProbe::webCheckFailed(*updater_) = 0;
                ASSERT_TRUE(module_->Start());
            } else if (!c.back) {
                while (!updater_->webCheckFailed()) std::this_thread::yield();
                // Without a sign of return the call keeps waiting, so the abort is what ends it.
                // The reboot countdown then stays at 500 and the failure flag at 1.
                NetworkProbe::abortUpdate(*updater_) = 1;
            }
        });
        EXPECT_EQ(updater_->TrackFlashingAndReboot(), c.back);
        supervisor.join();
        EXPECT_EQ(updater_->rebootCountdown(), c.back ? 0 : 500);
        EXPECT_EQ(updater_->webCheckFailed(), c.back ? 0 : 1);
    }
}

}  // namespace
}  // namespace tarn
