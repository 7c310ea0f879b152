/*
 * Drives a speaker update over USB by polling an engine that carries the exchange, and collects
 * what a speaker reports about itself. The run queues StartUpdate, then on each pass reads the
 * engine's counters and state until it finishes, is cancelled or breaks a limit. Until the engine
 * has started, the start command is repeated; after that the transfer mark guards the master stage
 * and the watchdog guards the slave stage. Every unsuccessful exit goes through one lambda that
 * abandons the update before it returns the reason.
 */
#include "usb/usb_update_run.h"

#include <cstdio>

#include "common/log.h"

namespace tarn {
namespace {
// Limits are checked once per step, so a timeout or a cancel can be noticed about this much late.
constexpr Clock::Millis kStepPeriod{200};
constexpr Clock::Millis kStartRepeat{1000};

// Where the transfer to the master stands; any change is a step forward.
struct TransferMark {
    int phase = -1;
    int chunk = -1;
    std::uint32_t offset = 0;
    int expect = -1;
    // Sum of the master's MCU and DSP failure counts, so a failed check that leaves the position
    // unchanged still counts as movement.
    int verifications = 0;
    bool operator==(const TransferMark&) const = default;
};

TransferMark MarkOf(const CUpdateEngine& engine) {
    const ImageChecks master = engine.Checks(Checker::Master);
    return {engine.phase(), engine.chunkIndex(), engine.offset(), engine.expect(),
            master.mcuFailures + master.dspFailures};
}
}  // namespace

// Polls every 20 ms and returns at the limit with whatever has arrived. A limit of zero means one
// look and no wait.
SpeakerInfo ReadSpeakerInfo(CUpdateEngine& engine, Clock::Millis limit) {
    const Clock& clock = engine.clock();
    const std::int64_t deadline = clock.NowMs() + limit.count();
    auto complete = [&] {
        return engine.connected() && engine.masterVersionReports() > 0 &&
               engine.slaveVersionReports() > 0 && engine.slaveState() != kSlaveStateUnknown;
    };
    while (!complete() && clock.NowMs() < deadline) clock.Sleep(Clock::Millis(20));
    SpeakerInfo info;
    info.present = engine.present();
    info.connected = engine.connected();
    // After a timeout these two flags tell versions that were reported from ones still at their
    // initial values.
    info.masterVersionsRead = engine.masterVersionReports() > 0;
    info.slaveVersionsRead = engine.slaveVersionReports() > 0;
    info.master = engine.MasterVersions();
    info.slave = engine.SlaveVersions();
    info.masterKnown = engine.masterVersionsKnown();
    info.slaveKnown = engine.slaveVersionsKnown();
    info.slaveState = engine.slaveState();
    return info;
}

UsbUpdateOutcome RunUsbUpdate(CUpdateEngine& engine, int updateItems, const UsbUpdateLimits& limits,
                              const std::function<void(int, bool)>& progress,
                              const std::atomic<bool>* cancel) {
    const Clock& clock = engine.clock();
    auto fail = [&engine](std::string text) {
        // The speaker must not be told to finish an update that failed, nor get anything else.
        engine.AbandonUpdate();
        log::Error("USB update stopped in phase {}: {}", engine.phase(), text);
        return UsbUpdateOutcome{false, std::move(text)};
    };
    // The request must share a bit with kItemsBoth and not exceed it. This comes before
    // BeginUpdate, so a refused request queues no StartUpdate.
    if ((updateItems & kItemsBoth) == 0 || updateItems > kItemsBoth)
        return fail("nothing to update over USB");

    engine.BeginUpdate(updateItems);
    engine.QueueCommand(kCmdStartUpdate);
    const std::int64_t begun = clock.NowMs();
    std::int64_t lastStart = begun;
    // Time of the first pass that found the link down; -1 while it is up.
    std::int64_t lostSince = -1;
    int silentWatchdogs = 0;
    std::uint32_t lastSlaveOffset = 0;
    TransferMark lastMark;
    std::int64_t markedAt = begun;
    SpeakerSilenceWatch silence(limits.speakerSilence);
    // The engine's count is compared with this starting value, so unplugs from before the run do
    // not end it.
    const int unplugsBefore = engine.unplugs();

    while (true) {
        if (cancel && cancel->load()) return fail("cancelled");
        const std::int64_t now = clock.NowMs();
        // Tested before the limits, so an update that finished is reported as done even if a limit
        // ran out in the same pass. A cancel still wins, being tested earlier.
        if (engine.finished()) {
            if (progress) progress(1000, true);
            return {true, ""};
        }
        if (engine.imageError())
            return fail("an image file could not be read in full; nothing more was sent");
        const ImageChecks master = engine.Checks(Checker::Master);
        const ImageChecks slave = engine.Checks(Checker::Slave);
        // Each of the four counters has its own allowance: with the default of 3, the fourth
        // failure of one kind ends the run, while three MCU and three DSP failures do not.
        if (master.mcuFailures > limits.maxFailures)
            return fail("the speaker found the MCU image damaged " +
                        std::to_string(master.mcuFailures) + " times");
        if (master.dspFailures > limits.maxFailures)
            return fail("the speaker found the DSP image damaged " +
                        std::to_string(master.dspFailures) + " times");
        if (slave.mcuFailures > limits.maxFailures)
            return fail("the slave speaker failed to program its MCU " +
                        std::to_string(slave.mcuFailures) + " times");
        if (slave.dspFailures > limits.maxFailures)
            return fail("the slave speaker failed to program its DSP " +
                        std::to_string(slave.dspFailures) + " times");
        // Counts only once started, because the repeated StartUpdate before that would use up the
        // allowance.
        if (engine.started() && engine.retries() > limits.maxRetries) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "the speaker stopped answering (command 0x%02X sent %d times)",
                          engine.CommandQueue()[0][5], engine.retries());
            return fail(text);
        }

        if (engine.unplugs() != unplugsBefore && engine.connected()) {
            // A re-plugged speaker has forgotten the update; sending on would only be ignored.
            return fail(
                "the speaker was unplugged and plugged in again during the update; "
                "nothing more was sent: start the update again");
        }
        // Measures one unbroken outage, since a pass with the link up clears it. With the default
        // 10000 ms, a loss first seen at 4000 survives a pass at 14000 and fails on a later one.
        if (engine.connected()) {
            lostSince = -1;
        } else if (lostSince < 0) {
            lostSince = now;
        } else if (now - lostSince > limits.linkLost.count()) {
            return fail("the USB link to the speaker was lost");
        }

        if (!engine.started()) {
            // Counted from the start of the run; the repeats below do not extend it.
            if (now - begun > limits.readyWait.count())
                return fail("the speaker did not get ready for the update");
            engine.ForgiveRetries();  // StartUpdate is repeated on purpose until Ready
            if (now - lastStart >= kStartRepeat.count()) {
                engine.QueueCommand(kCmdStartUpdate);
                lastStart = now;
            }
        }

        if (engine.started() && !engine.slaveStarted()) {
            const TransferMark mark = MarkOf(engine);
            // Any changed field restarts the stall time. The time spent waiting for Ready is
            // dropped too, as long as the first mark differs from the initial one.
            if (!(mark == lastMark)) {
                lastMark = mark;
                markedAt = now;
            } else if (now - markedAt > limits.transferStall.count()) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "the transfer to the speaker made no progress for %lld s (phase %d, "
                              "chunk %d, offset %u, expecting 0x%02X)",
                              static_cast<long long>(limits.transferStall.count() / 1000),
                              mark.phase, mark.chunk, mark.offset, mark.expect);
                return fail(text);
            }
        }

        // Yields the name of the overdue report, or nothing. A disconnected slave is reported in
        // its place, as the more useful cause.
        if (auto awaited = silence.Check(engine, now)) {
            if (engine.slaveState() == kSlaveStateDisconnected)
                return fail("the slave speaker is not connected to the master");
            return fail("the speaker did not send " + *awaited + " within " +
                        std::to_string(limits.speakerSilence.count() / 1000) +
                        " s and does not repeat it");
        }

        if (engine.slaveStarted() && engine.slaveWatchdog() == 0) {
            if (engine.slaveState() == kSlaveStateDisconnected)
                return fail("the slave speaker is not connected to the master");
            const std::uint32_t at = engine.offset();
            // Counts expiries in a row at the same offset. With the default of 4, an offset stuck
            // at 512 resets the count at the first expiry and fails at the fifth; one stuck at 0
            // matches the initial value and fails at the fourth.
            silentWatchdogs = at == lastSlaveOffset ? silentWatchdogs + 1 : 0;
            lastSlaveOffset = at;
            if (silentWatchdogs >= limits.slaveSilentWatchdogs) {
                char text[120];
                std::snprintf(text, sizeof text,
                              "the slave speaker stopped reporting its progress (phase %d, command "
                              "0x%02X queued)",
                              engine.phase(), engine.CommandQueue()[0][5]);
                return fail(text);
            }
            // Without re-arming, the next passes would find the watchdog still at 0 and use up the
            // allowance within a second.
            engine.ArmSlaveWatchdog(15);
            engine.QueueCommand(kCmdQuerySlave);
        }

        if (engine.progressRefresh() == 0) {
            // Must run before updateProgress() is read, so that the callback gets the fresh value.
            engine.ComputeProgress();
            if (progress) progress(engine.updateProgress(), engine.slaveStarted());
        }
        clock.Sleep(kStepPeriod);
    }
}

}  // namespace tarn
