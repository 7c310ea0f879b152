// The engine against the simulated speaker pair through the emulated-device backend: whole
// updates, with faults, from StartUpdate to Finish.
#include <gtest/gtest.h>

#include <functional>

#include "sim/speaker/speaker_sim.h"
#include "tests/support/image_pattern.h"
#include "tests/support/temp_folder.h"
#include "usb/engine_timers.h"
#include "usb/socket_hid_backend.h"
#include "usb/usb_update_run.h"

namespace tarn {
namespace {

// A started engine on an in-process simulated speaker pair.
class SimulatedSpeaker {
  public:
    // The simulator is started before the engine so that there is a device for the engine to find,
    // and the timers are made last because they work on the running engine.
    explicit SimulatedSpeaker(const SpeakerSimOptions& options, double timeScale = 10)
        : clock(timeScale),
          backend(std::make_shared<SocketHidBackend>()),
          simulator(options, clock, InProcessConnector(*backend)),
          engine(backend, clock) {
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(simulator.Start());
        EXPECT_TRUE(engine.EngineStart());
        timers = std::make_unique<EngineTimers>(engine);
    }
    // Takes things down in the reverse order of the constructor: the timers go before the engine
    // they were built on, and the engine stops while the simulator is still there.
    ~SimulatedSpeaker() {
        timers.reset();
        engine.EngineStop();
        simulator.Stop();
    }

    // Members are initialised in this order, whatever the constructor's list says. The simulator
    // takes the clock and the backend, and the engine takes both as well, so these two have to
    // stay first.
    Clock clock;
    std::shared_ptr<SocketHidBackend> backend;
    SpeakerSimulator simulator;
    CUpdateEngine engine;
    // Held by pointer so that it can be made after EngineStart and destroyed before EngineStop,
    // which a plain member could not do.
    std::unique_ptr<EngineTimers> timers;
};

// One row of the table: which images to send, what goes wrong on the way, and how the run has to
// end.
struct UpdateCase {
    const char* name;
    // Bit set: 1 sends the MCU image, 2 the DSP image, 3 both.
    int items;
    // Changes the options before the simulator is built from them; null leaves the speaker without
    // faults.
    std::function<void(SpeakerSimOptions&)> faults;
    bool finishes;
    const char* failure;  // part of the message when it does not finish
    // Further checks for this case, run whether or not the update finishes; null when there are
    // none.
    std::function<void(const CUpdateEngine&, const SpeakerSimulator&)> check;
};

// gtest finds this overload by argument-dependent lookup and prints the case name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const UpdateCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdateEndToEndTest : public ::testing::TestWithParam<UpdateCase> {};

// Runs one case from reading the speaker's versions to the end of the update. A case meant to fail
// stops after its message and its own check; one meant to finish goes on to compare the received
// bytes, the progress shown and the versions reported afterwards.
TEST_P(UpdateEndToEndTest, RunsTheUpdate) {
    const UpdateCase& c = GetParam();
    testing::TempFolder folder;
    // The two images differ in length, 5000 and 4096 bytes, so sending one in place of the other
    // cannot pass the byte comparison below.
    const std::string mcu = folder.Write("mcu.bin", testing::ImagePattern(5000, 1));
    const std::string dsp = folder.Write("dsp.bin", testing::ImagePattern(4096, 2));
    SpeakerSimOptions options;
    // Set before the case's faults are applied, so a case can still override it.
    options.slaveBlockMs = 10;
    if (c.faults) c.faults(options);
    SimulatedSpeaker speaker(options);

    SpeakerInfo info = ReadSpeakerInfo(speaker.engine, Clock::Millis(20000));
    ASSERT_TRUE(info.connected);
    ASSERT_TRUE(info.masterVersionsRead);
    EXPECT_EQ(info.master, options.masterVersions);

    speaker.engine.SetImagePaths(mcu, dsp);
    UsbUpdateLimits limits;
    limits.readyWait = Clock::Millis(10000);
    std::vector<int> shown;
    UsbUpdateOutcome outcome = RunUsbUpdate(speaker.engine, c.items, limits,
                                            [&](int perMille, bool) { shown.push_back(perMille); });
    EXPECT_EQ(outcome.finished, c.finishes)
        << outcome.message << "; engine phase " << speaker.engine.phase() << " chunk "
        << speaker.engine.chunkIndex() << " offset " << speaker.engine.offset() << " expect "
        << speaker.engine.expect() << "; simulator " << speaker.simulator.Describe();
    // Everything after this block assumes a completed update, so a case that is meant to fail
    // returns here.
    if (!c.finishes) {
        EXPECT_NE(outcome.message.find(c.failure), std::string::npos) << outcome.message;
        if (c.check) c.check(speaker.engine, speaker.simulator);
        return;
    }
    auto bytes = [](const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); };
    // Only an image that was asked for is compared; with items 2 the MCU bytes are not looked at.
    if (c.items & 1) {
        EXPECT_EQ(bytes(speaker.simulator.ReceivedMcu()), testing::ReadFile(mcu));
    }
    if (c.items & 2) {
        EXPECT_EQ(bytes(speaker.simulator.ReceivedDsp()), testing::ReadFile(dsp));
    }
    EXPECT_EQ(speaker.simulator.CompletedUpdates(), 1);
    EXPECT_EQ(speaker.engine.updateItems(), 0);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 1000);
    for (int perMille : shown) EXPECT_TRUE(perMille >= 0 && perMille <= 1000) << perMille;
    if (c.check) c.check(speaker.engine, speaker.simulator);

    // The speaker now reports the new versions of what was updated.
    const int before = speaker.engine.masterVersionReports();
    speaker.engine.QueueCommand(kCmdQueryVersions);
    // Waits for a report newer than the count taken before the query, at most 500 x 20 ms = 10 s
    // on the speaker's clock. When none comes the loop just ends, and the version comparison below
    // decides.
    for (int i = 0; i < 500 && speaker.engine.masterVersionReports() == before; ++i)
        speaker.clock.Sleep(Clock::Millis(20));
    // Entries 0 to 2 belong to the MCU and 3 to 5 to the DSP. With items 2 only entries 3, 4 and 5
    // take the new values, so the test also catches an MCU version that changed without an update.
    SpeakerVersions expected = options.masterVersions;
    for (int i = 0; i < 3; ++i) {
        if (c.items & 1)
            expected[static_cast<std::size_t>(i)] =
                options.newVersions[static_cast<std::size_t>(i)];
        if (c.items & 2)
            expected[static_cast<std::size_t>(i) + 3] =
                options.newVersions[static_cast<std::size_t>(i) + 3];
    }
    EXPECT_EQ(speaker.engine.MasterVersions(), expected);
}

// Fault-free runs come first, then faults the engine has to get over, then those that have to end
// the run with a message naming the cause.
const UpdateCase kCases[] = {
    {"mcu", 1, nullptr, true, "", nullptr},
    {"dsp", 2, nullptr, true, "", nullptr},
    {"both", 3, nullptr, true, "",
     [](const CUpdateEngine& e, const SpeakerSimulator& s) {
         EXPECT_EQ(e.Checks(Checker::Master).mcuFailures + e.Checks(Checker::Master).dspFailures,
                   0);
         // One verification for each of the two images; a repeated one would show up here.
         EXPECT_EQ(s.Verifications(), 2);
     }},
    {"loss5", 3,
     [](SpeakerSimOptions& o) {
         o.dropToHost = o.dropFromHost = 0.05;
         o.seed = 11;
     },
     true, "", nullptr},
    {"corrupted", 3,
     [](SpeakerSimOptions& o) {
         o.corruptToHost = o.corruptFromHost = 0.05;
         o.seed = 5;
     },
     true, "", nullptr},
    {"mismatchRetried", 3, [](SpeakerSimOptions& o) { o.mismatchCount = 2; }, true, "",
     [](const CUpdateEngine& e, const SpeakerSimulator&) {
         // Both mismatches fall on the MCU image, which is sent again each time; the DSP count
         // below stays at 0. Two failures are within what the engine tolerates, while
         // tooManyMismatches shows it giving up at four.
         EXPECT_EQ(e.Checks(Checker::Master).mcuFailures, 2);
         EXPECT_EQ(e.Checks(Checker::Master).mcuOk, 0) << "left for the supervisor to show";
         EXPECT_EQ(e.Checks(Checker::Master).dspFailures, 0);
     }},
    {"slaveFailureRetried", 3, [](SpeakerSimOptions& o) { o.slaveFailCount = 2; }, true, "",
     [](const CUpdateEngine& e, const SpeakerSimulator&) {
         EXPECT_EQ(e.Checks(Checker::Slave).mcuFailures, 2);
         EXPECT_EQ(e.Checks(Checker::Slave).mcuOk, 0);
     }},
    // A re-plugged speaker has forgotten the update: the run ends and says why.
    {"unplugAndBack", 3,
     [](SpeakerSimOptions& o) {
         o.unplugAtBlock = 1;
         o.replugAfterMs = 100;
     },
     false, "unplugged and plugged in again",
     [](const CUpdateEngine& e, const SpeakerSimulator& s) {
         // The first connection and the one after the re-plug.
         EXPECT_EQ(s.Plugs(), 2);
         EXPECT_EQ(s.CompletedUpdates(), 0);
         EXPECT_FALSE(e.finishAllowed());
     }},
    {"tooManyMismatches", 1, [](SpeakerSimOptions& o) { o.mismatchCount = 10; }, false,
     "MCU image damaged",
     [](const CUpdateEngine& e, const SpeakerSimulator&) {
         // Ten mismatches are on offer, but the engine gives up at the fourth, so the count stops
         // at 4.
         EXPECT_EQ(e.Checks(Checker::Master).mcuFailures, 4);
     }},
    {"slaveDisconnected", 1, [](SpeakerSimOptions& o) { o.slaveDisconnectAtBlock = 1; }, false,
     "slave speaker is not connected", nullptr},
    {"neverReady", 3, [](SpeakerSimOptions& o) { o.neverReady = true; }, false, "did not get ready",
     nullptr},
    {"blockNeverReported", 1, [](SpeakerSimOptions& o) { o.neverBlockDone = true; }, false,
     "did not send BlockDone after block 1 of the MCU image within 20 s", nullptr},
    // Reports that this speaker never repeats, each lost once.
    {"blockDoneLostOnce", 3, [](SpeakerSimOptions& o) { o.loseOnceReply = kReplyBlockDone; }, false,
     "did not send BlockDone after block 1 of the MCU image within 20 s",
     [](const CUpdateEngine&, const SpeakerSimulator& s) { EXPECT_EQ(s.CompletedUpdates(), 0); }},
    {"verifyResultLostOnce", 3, [](SpeakerSimOptions& o) { o.loseOnceReply = kReplyVerifyResult; },
     false, "did not send VerifyResult of the MCU image within 20 s",
     [](const CUpdateEngine&, const SpeakerSimulator& s) { EXPECT_EQ(s.CompletedUpdates(), 0); }},
    {"slaveDoneLostOnce", 3, [](SpeakerSimOptions& o) { o.loseOnceReply = kReplySlaveProgress; },
     false, "slave's SlaveProgress report that it finished its MCU image within 20 s",
     [](const CUpdateEngine&, const SpeakerSimulator& s) { EXPECT_EQ(s.CompletedUpdates(), 0); }},
    // The fifth programming succeeds after four failures: the update has failed by then and the
    // speaker must not be told to finish it.
    {"slaveFailsFourTimes", 1, [](SpeakerSimOptions& o) { o.slaveFailCount = 4; }, false,
     "failed to program its MCU 4 times",
     [](const CUpdateEngine& e, const SpeakerSimulator& s) {
         EXPECT_FALSE(e.finishAllowed());
         EXPECT_EQ(s.CompletedUpdates(), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Speaker, UpdateEndToEndTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UpdateCase>& caseInfo) {
                             // The name becomes part of the test's name, so it has to be unique in
                             // the table and made of letters, digits and underscores only.
                             return std::string(caseInfo.param.name);
                         });

}  // namespace
}  // namespace tarn
