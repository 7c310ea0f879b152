/*
 * Names the report the speaker still owes and measures how long it has been owed.
 * AwaitedSpeakerReport works it out afresh from the engine's phase, its expected reply and its
 * front command. SpeakerSilenceWatch::Check calls it on each pass and compares a mark of the
 * transfer's position with the one it kept, so the time runs only while a report is due and
 * nothing moves.
 */
#include "usb/transfer_stall.h"

#include "usb/update_engine.h"

namespace tarn {

std::optional<std::string> AwaitedSpeakerReport(const CUpdateEngine& engine) {
    if (!engine.started() || engine.finished()) return std::nullopt;
    const int phase = engine.phase();
    const int expect = engine.expect();
    // Phases without an image also fall to "DSP" here, but they end in nullopt below, so the wrong
    // name never shows.
    const char* image =
        phase == kPhaseSendMcu || phase == kPhaseVerifyMcu || phase == kPhaseSlaveMcu ? "MCU"
                                                                                      : "DSP";
    if ((phase == kPhaseSendMcu || phase == kPhaseSendDsp) && expect == kExpectBlockDone)
        return std::string("BlockDone after block ") +
               std::to_string(engine.offset() / kBlockSize + 1) + " of the " + image + " image";
    // The slave's state is asked for now and then while it programs; that query does not
    // stand for the report still owed.
    const std::uint8_t queued = engine.CommandQueue()[0][1] != 0 ? engine.CommandQueue()[0][5] : 0;
    if ((expect != 0 && expect != kCmdQuerySlave) || (queued != 0 && queued != kCmdQuerySlave))
        return std::nullopt;
    if (phase == kPhaseVerifyMcu || phase == kPhaseVerifyDsp)
        return std::string("VerifyResult of the ") + image + " image";
    if (phase == kPhaseSlaveMcu || phase == kPhaseSlaveDsp)
        return std::string("the slave's SlaveProgress report that it finished its ") + image +
               " image";
    return std::nullopt;
}

std::optional<std::string> SpeakerSilenceWatch::Check(const CUpdateEngine& engine,
                                                      std::int64_t nowMs) {
    std::optional<std::string> awaited = AwaitedSpeakerReport(engine);
    const ImageChecks master = engine.Checks(Checker::Master);
    const ImageChecks slave = engine.Checks(Checker::Slave);
    // The failure counts are part of the mark because a check that fails and is repeated can come
    // back to the same phase and offset; the higher sum still counts as movement.
    const Mark mark{engine.phase(), engine.chunkIndex(), engine.expect(),
                    master.mcuFailures + master.dspFailures + slave.mcuFailures + slave.dspFailures,
                    engine.offset()};
    // A first pass, a Reset, a change of the mark or nothing awaited restarts the wait; -1 in
    // since_ means no wait is running, so nowMs must not be negative.
    if (!awaited || !(mark == mark_) || since_ < 0) {
        mark_ = mark;
        since_ = awaited ? nowMs : -1;
        return std::nullopt;
    }
    // With the default limit, a wait begun at 5000 gives nothing at 24999 and the report at 25000.
    // since_ stays as it is, so later passes return it again until something moves or Reset is
    // called.
    if (nowMs - since_ < limit_.count()) return std::nullopt;
    return awaited;
}

}  // namespace tarn
