/*
 * Plays a speaker and its slave on the far end of a packet socket: it takes update commands,
 * assembles the two images, checks their sums and acts out the slave's programming. One thread
 * runs Loop(), which on each pass advances the slave, sends at most one due reply and reads at
 * most one report. Reply() just queues; SendDue() transmits and schedules resends until the host's
 * acknowledgment removes the entry. Times are design milliseconds from DesignNow(). The loop holds
 * mutex_ during a pass and the public getters take it too, so helpers called from the loop must
 * not lock it again.
 */
#include "sim/speaker/speaker_sim.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "usb/socket_hid_backend.h"

namespace tarn {
namespace {

// These values also index images_, verified_ and programmed_ and go out as the first byte of
// progress replies. Zero is kept for "none" in receiving_ and slaveTarget_.
constexpr int kTargetMcu = 1;
constexpr int kTargetDsp = 2;
// Blocks programmed are reported as a count; the top values are the status codes.
constexpr int kMaxBlockCount = 0xDC;

// Each id goes low byte first, so 0x1234 would be sent as 34 12.
bool SendHello(int fd) {
    const std::uint8_t hello[4] = {kSpeakerVendorId & 0xFF, kSpeakerVendorId >> 8,
                                   kSpeakerProductId & 0xFF, kSpeakerProductId >> 8};
    return ::send(fd, hello, sizeof hello, MSG_NOSIGNAL) == 4;
}

}  // namespace

// Opens no link yet. Design time counts from here, and the seed makes the sequence of random fault
// choices repeatable.
SpeakerSimulator::SpeakerSimulator(const SpeakerSimOptions& options, const Clock& clock,
                                   Connector connector)
    : options_(options),
      clock_(clock),
      connector_(std::move(connector)),
      start_(std::chrono::steady_clock::now()),
      random_(options.seed),
      master_(options.masterVersions),
      slave_(options.slaveVersions),
      slaveState_(options.slaveState),
      mismatchesLeft_(options.mismatchCount),
      slaveFailsLeft_(options.slaveFailCount) {}

SpeakerSimulator::~SpeakerSimulator() {
    Stop();
}

// Real time multiplied by the scale: at scale 10, 5 ms of real time are 50 design milliseconds.
double SpeakerSimulator::DesignNow() const {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now() - start_)
                  .count();
    return static_cast<double>(ns) * clock_.TimeScale() / 1e6;
}

bool SpeakerSimulator::Chance(double share) {
    // A disabled fault draws no random number, so it does not shift the choices of the others.
    if (share <= 0) return false;
    return std::uniform_real_distribution<double>(0, 1)(random_) < share;
}

// The link counts as plugged in only after the hello went out; a failure changes no state, so the
// caller may try again. Call it with mutex_ held.
bool SpeakerSimulator::Plug() {
    int fd = connector_ ? connector_() : -1;
    if (fd < 0) return false;
    if (!SendHello(fd)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    unplugged_ = false;
    ++plugs_;
    return true;
}

// Images, chunk position and verification results are kept, so a transfer can go on after the
// replug.
void SpeakerSimulator::Unplug(double now) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unplugged_ = true;
    replugAt_ = now + options_.replugAfterMs;
    // Acknowledgments in flight are lost with the link; replies wait to be sent again.
    outbox_.erase(std::remove_if(outbox_.begin(), outbox_.end(),
                                 [](const Outgoing& o) { return !o.needsAck; }),
                  outbox_.end());
    // All become due at the same moment, and SendDue() breaks the tie by queue order.
    for (Outgoing& o : outbox_) o.dueAt = replugAt_;
}

// The first connection is made on the caller's thread, so a failure is returned directly and no
// thread is left behind.
bool SpeakerSimulator::Start() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!Plug()) return false;
    }
    stop_.store(false);
    thread_ = std::thread(&SpeakerSimulator::Loop, this);
    return true;
}

void SpeakerSimulator::Stop() {
    // The thread must be joined before the mutex is taken: the loop locks it on each pass, and
    // waiting for it with the lock held would deadlock. The loop sleeps at most 50 design
    // milliseconds, which bounds the wait.
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> guard(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void SpeakerSimulator::Reply(std::uint8_t code, std::initializer_list<std::uint8_t> payload,
                             double now) {
    std::vector<std::uint8_t> bytes(payload);
    auto frame = BuildReplyStream(code, bytes.data(), bytes.size());
    // Each reply goes out in one report of at most 15 stream bytes; none of ours is longer.
    if (!frame || frame->size > kReportSize - 2) return;
    Outgoing out;
    out.frame = *frame;
    out.code = code;
    out.subCode = bytes.empty() ? 0 : bytes[0];
    out.status = bytes.size() >= 2 ? bytes[1] : 0;
    // Replies with a code of 2 or more stay queued and are sent again until acknowledged; lower
    // codes are dropped after one send.
    out.needsAck = code >= 0x02;
    out.dueAt = now;
    if (out.needsAck) {
        // A newer report of the same kind replaces one not sent yet. One already sent stays
        // until acknowledged: an acknowledgment names only the code, so it must be clear which
        // report it stands for.
        auto same = [&](const Outgoing& o) {
            if (o.code != code || o.sent) return false;
            // Reports with different sub codes are separate facts: the slave's versions must not
            // replace the master's, nor DSP progress that of the MCU.
            if (code == kReplyVersions || code == kReplySlaveProgress)
                return o.subCode == out.subCode;
            return true;
        };
        auto it = std::find_if(outbox_.begin(), outbox_.end(), same);
        if (it != outbox_.end()) {
            *it = out;
            return;
        }
    }
    outbox_.push_back(out);
}

void SpeakerSimulator::Acknowledge(std::uint8_t code, double now) {
    Reply(kReplyAck, {0x00, code}, now);
}

// Returns true when a reply used up this turn, including one lost on purpose; the loop then waits
// one report interval before the next.
bool SpeakerSimulator::SendDue(double now) {
    // Of the replies with one code, only the first in line is out at a time.
    auto headOfCode = [&](std::vector<Outgoing>::iterator it) {
        if (!it->needsAck) return true;
        // Searching up to the entry and ending at it means that no earlier reply has the same
        // code.
        return std::find_if(outbox_.begin(), it, [&](const Outgoing& o) {
                   return o.needsAck && o.code == it->code;
               }) == it;
    };
    auto due = outbox_.end();
    // Picks the earliest due time; with equal times the one queued first wins.
    for (auto it = outbox_.begin(); it != outbox_.end(); ++it)
        if (it->dueAt <= now && (due == outbox_.end() || it->dueAt < due->dueAt) && headOfCode(it))
            due = it;
    if (due == outbox_.end()) return false;
    if (options_.loseOnceReply != 0 && !lostOnce_ && due->code == options_.loseOnceReply &&
        (due->code != kReplySlaveProgress || due->status == kSlaveDone)) {
        lostOnce_ = true;
        outbox_.erase(due);  // lost, and this speaker never sends it again
        return true;
    }
    std::uint8_t report[kReportSize] = {};
    // Byte 0 stays zero, byte 1 holds the number of stream bytes and the frame follows from byte
    // 2.
    report[1] = static_cast<std::uint8_t>(due->frame.size);
    std::memcpy(report + 2, due->frame.bytes.data(), due->frame.size);
    if (Chance(options_.corruptToHost)) {
        // Hits any frame byte but the first: a 6-byte frame sits at 2 to 7, and the damage lands
        // at 3 to 7.
        std::size_t at =
            3 + std::uniform_int_distribution<std::size_t>(0, due->frame.size - 2)(random_);
        report[at] ^= 0x5A;
    }
    // A report dropped here is still marked as sent below, so the resend timer recovers it like a
    // real loss. Sending does not wait for buffer space, because the mutex is held.
    if (!silent_ && !Chance(options_.dropToHost) && fd_ >= 0)
        (void)::send(fd_, report, sizeof report, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (due->needsAck) {
        due->sent = true;
        due->dueAt = now + options_.resendMs;
    } else {
        outbox_.erase(due);
    }
    return true;
}

// The stream starts at byte 2 with FF 5A, then length, code, data and sum. The length counts
// itself, the code, the data and the sum, so 3 means no data. With 13, ten data bytes lie at 6 to
// 15, the sum at 16, and byte 1 must be 15.
void SpeakerSimulator::HandleReport(const std::uint8_t* report, std::size_t length, double now) {
    if (silent_ || length < kReportSize || Chance(options_.dropFromHost)) return;
    std::uint8_t bytes[kReportSize];
    // Damage is applied to a copy, since the caller's buffer is const.
    std::memcpy(bytes, report, kReportSize);
    if (Chance(options_.corruptFromHost))
        bytes[4 + std::uniform_int_distribution<int>(0, 12)(random_)] ^= 0xA5;
    const int len = bytes[4];
    if (bytes[2] != 0xFF || bytes[3] != 0x5A || len < 3 || len > 13 || bytes[1] != len + 2) return;
    unsigned sum = 0;
    for (int i = 4; i <= len + 2; ++i) sum += bytes[i];
    if (static_cast<std::uint8_t>(sum) != bytes[len + 3]) return;  // a damaged command is ignored
    HandleCommand(bytes[5], bytes + 6, len - 3, now);
}

// Commands are acknowledged even when they repeat, because the host sends again when an
// acknowledgment was lost. Each case must therefore leave the state intact on a repeat.
void SpeakerSimulator::HandleCommand(std::uint8_t code, const std::uint8_t* data, int count,
                                     double now) {
    auto dropFlowReplies = [&] {
        // The host's next step shows it has the verification or programming result.
        outbox_.erase(std::remove_if(outbox_.begin(), outbox_.end(),
                                     [](const Outgoing& o) {
                                         return o.code == kReplyVerifyResult ||
                                                o.code == kReplySlaveProgress;
                                     }),
                      outbox_.end());
    };
    // The chunk's index within its block is carried in the command code itself.
    if (code >= kCmdData && code <= kCmdData + kLastChunkOfBlock) {
        HandleData(code - kCmdData, data, count, now);
        return;
    }
    switch (code) {
        case kCmdAck:
            if (count >= 2 && data[0] == 0x00) {
                auto it = std::find_if(outbox_.begin(), outbox_.end(), [&](const Outgoing& o) {
                    return o.needsAck && o.code == data[1];
                });
                // If the first reply with this code has not been sent yet, the acknowledgment
                // belongs to an earlier one and must not remove it.
                if (it != outbox_.end() && it->sent) outbox_.erase(it);
            }
            return;
        case kCmdStartUpdate: {
            Acknowledge(code, now);
            // Reply() replaces only an unsent entry, so without this test a repeated command would
            // queue a second Ready behind one already sent.
            bool waiting = std::any_of(outbox_.begin(), outbox_.end(),
                                       [](const Outgoing& o) { return o.code == kReplyReady; });
            if (!options_.neverReady && !waiting) Reply(kReplyReady, {}, now);
            return;
        }
        case kCmdQueryVersions:
            Acknowledge(code, now);
            // Sub code 1 is the master and 2 the slave. Both share one code, so the second report
            // goes out after the first is acknowledged.
            Reply(kReplyVersions,
                  {1, master_[0], master_[1], master_[2], master_[3], master_[4], master_[5]}, now);
            Reply(kReplyVersions,
                  {2, slave_[0], slave_[1], slave_[2], slave_[3], slave_[4], slave_[5]}, now);
            return;
        case kCmdQuerySlave:
            Acknowledge(code, now);
            Reply(kReplySlaveState, {static_cast<std::uint8_t>(slaveState_)}, now);
            return;
        case kCmdBeginMcuData:
        case kCmdBeginDspData: {
            Acknowledge(code, now);
            dropFlowReplies();
            const int target = code == kCmdBeginMcuData ? kTargetMcu : kTargetDsp;
            // The same command after data has arrived, or after a verification, starts the image
            // over.
            if (receiving_ == target && !decided_ && lastIndex_ < 0) return;  // a repeat
            receiving_ = target;
            images_[static_cast<std::size_t>(target)].clear();
            // An earlier good result must not let the slave be programmed from the new, incomplete
            // image.
            verified_[static_cast<std::size_t>(target)] = false;
            blockStart_ = 0;
            lastIndex_ = -1;
            decided_ = false;
            return;
        }
        case kCmdEndMcuData:
        case kCmdEndDspData:
            // The transfer is judged by the checksum command, so the end marker changes nothing.
            Acknowledge(code, now);
            return;
        case kCmdChecksum:
            Acknowledge(code, now);
            // The sum comes high byte first: 00 01 02 03 is 66051. A shorter payload is
            // acknowledged but gets no result.
            if (count >= 4)
                HandleChecksum(static_cast<std::uint32_t>(data[0]) << 24 |
                                   static_cast<std::uint32_t>(data[1]) << 16 |
                                   static_cast<std::uint32_t>(data[2]) << 8 | data[3],
                               now);
            return;
        case kCmdProgramSlaveMcu:
        case kCmdProgramSlaveDsp: {
            Acknowledge(code, now);
            const int target = code == kCmdProgramSlaveMcu ? kTargetMcu : kTargetDsp;
            // A repeat whose acknowledgment was lost may arrive while the slave is still being
            // programmed or after it is done: neither starts the programming again.
            if (slaveTarget_ == target || programmed_[static_cast<std::size_t>(target)]) return;
            dropFlowReplies();
            // Without a verified image the command is acknowledged but no programming starts.
            if (verified_[static_cast<std::size_t>(target)]) StartSlave(target, now);
            return;
        }
        case kCmdFinish:
            Acknowledge(code, now);
            dropFlowReplies();
            // Only a programmed part takes its new version, on both speakers. The flags are
            // cleared below, so a repeated finish does not count a second update.
            if (programmed_[kTargetMcu] || programmed_[kTargetDsp]) {
                for (int i = 0; i < 3; ++i) {
                    if (programmed_[kTargetMcu]) master_[i] = slave_[i] = options_.newVersions[i];
                    if (programmed_[kTargetDsp])
                        master_[3 + i] = slave_[3 + i] = options_.newVersions[3 + i];
                }
                ++completed_;
            }
            programmed_ = {};
            verified_ = {};
            receiving_ = 0;
            return;
        default:
            return;
    }
}

// Stores one chunk if it is the expected one or a repeat of the last. Chunks that arrive outside a
// transfer or after the checksum get no acknowledgment.
void SpeakerSimulator::HandleData(int index, const std::uint8_t* data, int count, double now) {
    if (receiving_ == 0 || decided_) return;
    auto& image = images_[static_cast<std::size_t>(receiving_)];
    std::uint32_t position;
    const bool repeat = index == lastIndex_;
    if (repeat) {
        // The saved position is needed because blockStart_ has already moved on if the repeat is
        // the last chunk of a block.
        position = lastPosition_;  // its acknowledgment was lost: store it again
    } else if (index == (lastIndex_ == kLastChunkOfBlock ? 0 : lastIndex_ + 1)) {
        // Chunks are 10 bytes apart: chunk 3 of the second block goes to 2048 + 30 = 2078.
        position = blockStart_ + 10u * static_cast<std::uint32_t>(index);
    } else {
        return;  // out of order: not taken, not acknowledged
    }
    // Grows just to the end of this chunk, so the final size is the number of bytes received,
    // which the slave's block count is based on.
    if (image.size() < position + static_cast<std::uint32_t>(count))
        image.resize(position + static_cast<std::uint32_t>(count));
    std::memcpy(image.data() + position, data, static_cast<std::size_t>(count));
    lastIndex_ = index;
    lastPosition_ = position;
    // A full block of 2048 bytes is 204 chunks of 10 and one of 8. A shorter final chunk belongs
    // to an unfilled block, which gets no block-done report.
    const bool blockEnds = index == kLastChunkOfBlock && count == 8;
    // The callback runs with mutex_ held, so it must not call the getters of this class. It gets
    // the number of the block just filled, counted from 1.
    if (blockEnds && !repeat && options_.blockStored) options_.blockStored(blocksStored_ + 1);
    Acknowledge(static_cast<std::uint8_t>(kCmdData + index), now);
    if (!blockEnds) return;
    if (!options_.neverBlockDone) Reply(kReplyBlockDone, {}, now);
    // A repeated last chunk may report the block again but must not advance the position or the
    // block count.
    if (repeat) return;
    blockStart_ += 2048;
    ++blocksStored_;
    // blocksStored_ is not reset between images, so these thresholds count blocks over both
    // transfers.
    if (options_.slaveDisconnectAtBlock >= 0 && blocksStored_ >= options_.slaveDisconnectAtBlock)
        slaveState_ = 1;
    if (options_.silentAfterBlock >= 0 && blocksStored_ >= options_.silentAfterBlock)
        silent_ = true;
    if (options_.unplugAtBlock >= 0 && !unplugDone_ && blocksStored_ >= options_.unplugAtBlock) {
        // Limits the planned unplug to one, as the count stays above the threshold afterwards.
        unplugDone_ = true;
        Unplug(now);
    }
}

void SpeakerSimulator::HandleChecksum(std::uint32_t hostSum, double now) {
    if (receiving_ == 0 || decided_) return;  // a repeat of the one already answered
    std::uint32_t sum = 0;
    for (std::uint8_t byte : images_[static_cast<std::size_t>(receiving_)]) sum += byte;
    bool ok = sum == hostSum;
    // A forced failure is used up by each verification, even one whose sum was wrong anyway.
    if (mismatchesLeft_ > 0) {
        --mismatchesLeft_;
        ok = false;
    }
    ++verifications_;
    // From now on data and further checksums are ignored until the next begin command.
    decided_ = true;
    verified_[static_cast<std::size_t>(receiving_)] = ok;
    Reply(kReplyVerifyResult, {ok ? kVerifyOk : kVerifyMismatch}, now);
}

void SpeakerSimulator::StartSlave(int target, double now) {
    const std::size_t size = images_[static_cast<std::size_t>(target)].size();
    slaveTarget_ = target;
    // Rounds up to whole blocks: 5000 bytes give 7047 / 2048 = 3. An empty image counts as one
    // block, so programming still takes a step and ends.
    slaveTotal_ = std::max<int>(1, static_cast<int>((size + 2047) / 2048));
    slaveDone_ = 0;
    // Whether this run fails is settled at its start, so one run uses up one failure.
    slaveFailThis_ = slaveFailsLeft_ > 0;
    if (slaveFailThis_) --slaveFailsLeft_;
    slaveNextAt_ = now + options_.slaveBlockMs;
}

// Programs at most one block per call. With slave state 1 it returns early, so programming stands
// still and nothing is reported.
void SpeakerSimulator::TickSlave(double now) {
    if (slaveTarget_ == 0 || now < slaveNextAt_ || slaveState_ == 1) return;
    slaveNextAt_ = now + options_.slaveBlockMs;
    const std::uint8_t sub = static_cast<std::uint8_t>(slaveTarget_);
    ++slaveDone_;
    // Fails halfway: with 5 blocks at the third, since 3 * 2 >= 5. The test precedes the one for
    // completion, so a one-block image fails too. programmed_ stays unset, which lets a new
    // command start over.
    if (slaveFailThis_ && slaveDone_ * 2 >= slaveTotal_) {
        Reply(kReplySlaveProgress, {sub, kSlaveFailed}, now);
        slaveTarget_ = 0;
        return;
    }
    if (slaveDone_ >= slaveTotal_) {
        programmed_[static_cast<std::size_t>(slaveTarget_)] = true;
        Reply(kReplySlaveProgress, {sub, kSlaveDone}, now);
        slaveTarget_ = 0;
        return;
    }
    // Capped so that a count cannot be read as a status code: after 300 blocks the report still
    // says 220.
    Reply(kReplySlaveProgress,
          {sub, static_cast<std::uint8_t>(std::min(slaveDone_, kMaxBlockCount))}, now);
}

void SpeakerSimulator::Loop() {
    const double interval = options_.reportIntervalMs;
    double nextRead = 0, nextSend = 0;
    while (!stop_.load()) {
        double wakeAt;
        int fd;
        bool canRead;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            double now = DesignNow();
            if (unplugged_) {
                // A failed replug is tried again after the same delay.
                if (now >= replugAt_ && !Plug()) replugAt_ = now + options_.replugAfterMs;
                // At least 1 ms ahead, so a zero delay does not make the loop spin, and at most
                // 50, so a stop is noticed even when the replug time is infinite.
                wakeAt = std::min(now + 50, std::max(now + 1, replugAt_));
                fd = -1;
                canRead = false;
            } else {
                TickSlave(now);
                // The interval starts only when something was sent, so an idle link can send its
                // next reply at once.
                if (now >= nextSend && SendDue(now)) nextSend = now + interval;
                if (now >= nextRead && fd_ >= 0) {
                    std::uint8_t buffer[64];
                    // One packet holds one report, so a single read suffices; it does not block,
                    // because the mutex is held.
                    ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n > 0) {
                        HandleReport(buffer, static_cast<std::size_t>(n), now);
                        nextRead = now + interval;
                    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                        Unplug(now);  // the tool closed the link
                        if (!options_.reconnectWhenClosed)
                            replugAt_ = std::numeric_limits<double>::infinity();
                    }
                }
                wakeAt = now + 50;
                if (slaveTarget_ != 0) wakeAt = std::min(wakeAt, slaveNextAt_);
                // A reply waiting behind another with its code must not set the wake-up time: it
                // may be due already, and the loop would spin with nothing to send.
                for (std::size_t i = 0; i < outbox_.size(); ++i) {
                    bool waitsBehind = false;
                    for (std::size_t j = 0; j < i && outbox_[i].needsAck; ++j)
                        waitsBehind |= outbox_[j].needsAck && outbox_[j].code == outbox_[i].code;
                    if (!waitsBehind)
                        wakeAt = std::min(wakeAt, std::max(outbox_[i].dueAt, nextSend));
                }
                canRead = now >= nextRead;
                // While reading is rate-limited the socket is not watched, so the loop has to wake
                // by time to read again.
                if (!canRead) wakeAt = std::min(wakeAt, nextRead);
                fd = fd_;
                wakeAt = std::max(wakeAt, now);
            }
        }
        // Converts the design time left into real milliseconds: 50 at scale 10 is a 5 ms sleep.
        const double waitMs = std::max(0.0, wakeAt - DesignNow()) / clock_.TimeScale();
        // Splits milliseconds into seconds and nanoseconds: 1250.5 becomes 1 s and 250500000 ns.
        timespec timeout{static_cast<time_t>(waitMs / 1000),
                         static_cast<long>(std::fmod(waitMs, 1000.0) * 1e6)};
        // A negative descriptor is skipped by ppoll, which makes the call a plain sleep. Otherwise
        // data not yet allowed to be read would end the wait at once.
        pollfd p{canRead ? fd : -1, POLLIN, 0};
        (void)::ppoll(&p, 1, &timeout, nullptr);
    }
}

// This getter and those below return copies made under the lock, so they can be called while the
// loop runs.
std::vector<std::uint8_t> SpeakerSimulator::ReceivedMcu() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return images_[kTargetMcu];
}
std::vector<std::uint8_t> SpeakerSimulator::ReceivedDsp() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return images_[kTargetDsp];
}
std::array<std::uint8_t, 6> SpeakerSimulator::MasterVersions() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return master_;
}
std::array<std::uint8_t, 6> SpeakerSimulator::SlaveVersions() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return slave_;
}
int SpeakerSimulator::SlaveState() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return slaveState_;
}
int SpeakerSimulator::Verifications() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return verifications_;
}
int SpeakerSimulator::CompletedUpdates() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return completed_;
}
int SpeakerSimulator::Plugs() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return plugs_;
}

// Puts the transfer state in one line of text. An outbox entry such as 5.1s means code 5, sub code
// 1, sent but not yet acknowledged.
std::string SpeakerSimulator::Describe() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string text =
        "receiving " + std::to_string(receiving_) + " last chunk " + std::to_string(lastIndex_) +
        " at " + std::to_string(lastPosition_) + " block " + std::to_string(blockStart_) +
        " size " + std::to_string(images_[static_cast<std::size_t>(receiving_)].size()) +
        " decided " + std::to_string(decided_) + " verified " + std::to_string(verified_[1]) +
        std::to_string(verified_[2]) + " slave " + std::to_string(slaveTarget_) + " " +
        std::to_string(slaveDone_) + "/" + std::to_string(slaveTotal_) + " programmed " +
        std::to_string(programmed_[1]) + std::to_string(programmed_[2]) + " outbox";
    for (const Outgoing& o : outbox_)
        text +=
            " " + std::to_string(o.code) + "." + std::to_string(o.subCode) + (o.sent ? "s" : "");
    return text;
}

// Each call makes a new socket pair, gives one end to the backend and returns the other to the
// simulator, so a replug gets a new link. The backend is held by reference and must outlive the
// connector.
SpeakerSimulator::Connector InProcessConnector(SocketHidBackend& backend) {
    return [&backend]() -> int {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
        backend.Attach(pair[0]);
        return pair[1];
    };
}

SpeakerSimulator::Connector PathConnector(const std::string& path) {
    return [path]() -> int {
        sockaddr_un address{};
        // Leaves room for the terminating zero, which the zeroed address supplies.
        if (path.size() >= sizeof address.sun_path) return -1;
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            // Closing the socket first keeps repeated attempts from piling up descriptors while
            // the tool is not listening.
            return -1;
        }
        return fd;
    };
}

}  // namespace tarn
