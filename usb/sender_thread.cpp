// The sender thread: writes acknowledgments first, then the pending command with its resend
// countdown, feeds the data chunks, counts failures and reconnects. It never holds the engine
// lock while it writes or sleeps.
#include <cstring>

#include "common/thread_name.h"
#include "usb/update_engine.h"

namespace tarn {
namespace {
constexpr int kReconnectAfterFailures = 30;
constexpr Clock::Millis kSenderPeriod{1};
constexpr auto kSenderIdleLimit = std::chrono::seconds(1);
}  // namespace

void CUpdateEngine::SenderLoop() {
    NameThisThread("usb-sender");
    // Passes keep to a schedule of absolute deadlines, so the time a pass takes does not add
    // up into a slower chunk cadence; after a wait the schedule starts afresh.
    const auto period = clock_.ToReal(kSenderPeriod);
    auto next = std::chrono::steady_clock::now();
    while (run_.load() == 1 && !stopping_.load()) {
        const SenderRest rest = SenderPassTimed();
        if (rest.kind != SenderRest::None) {
            WaitForSenderWork(rest);
            next = std::chrono::steady_clock::now();
            // Woken by the event itself (an acknowledgment, a queued report): the pass that a
            // tick would have run next runs now, instead of up to a tick later.
            if (rest.kind != SenderRest::Sleep) continue;
        }
        const auto now = std::chrono::steady_clock::now();
        next += period;
        if (next < now - 10 * period) next = now + period;
        std::this_thread::sleep_until(next);
    }
}

bool CUpdateEngine::WaitForCountdownArmed(std::chrono::steady_clock::time_point until,
                                          const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> lock(engineLock_);
    countdownArmed_.wait_until(lock, until, [&] { return countdown_.load() > 0 || stop.load(); });
    return countdown_.load() > 0;
}

void CUpdateEngine::WakeTimers() {
    { std::lock_guard<std::mutex> guard(engineLock_); }
    countdownArmed_.notify_all();
}

void CUpdateEngine::WakeSender() {
    { std::lock_guard<std::mutex> guard(engineLock_); }
    senderWork_.notify_all();
}

void CUpdateEngine::WaitForSenderWork(const SenderRest& rest) {
    if (rest.kind == SenderRest::Sleep) {
        clock_.Sleep(rest.design);
        return;
    }
    std::unique_lock<std::mutex> lock(engineLock_);
    auto ended = [&] { return run_.load() != 1 || stopping_.load(); };
    if (rest.kind == SenderRest::UntilAckMayGo) {
        // Nothing may be written while the countdown holds writes; a queued acknowledgment
        // clears it and wakes the sender.
        senderWork_.wait_for(lock, clock_.ToReal(rest.design),
                             [&] { return ended() || countdown_.load() <= kCountdownHoldsWrites; });
        return;
    }
    // Nothing queued and no countdown: sleep until a report is queued or the engine stops.
    // The long limit only guards against a change of state made without a wake-up.
    senderWork_.wait_for(lock, kSenderIdleLimit, [&] {
        return ended() || ackQueue_[0][1] == kAckStreamBytes || commandQueue_[0].bytes[1] != 0 ||
               countdown_.load() != 0;
    });
}

void CUpdateEngine::SenderPass() {
    const SenderRest rest = SenderPassTimed();
    if (rest.kind == SenderRest::Sleep) clock_.Sleep(rest.design);
    clock_.Sleep(kSenderPeriod);
}

CUpdateEngine::SenderWrite CUpdateEngine::TakeWriteLocked(int& idleMs, bool& quiet) {
    SenderWrite write;
    if (ackQueue_[0][1] == kAckStreamBytes) {
        std::memcpy(write.out.data(), ackQueue_[0].data(), ackQueue_[0].size());
        write.kind = SenderWrite::Kind::Ack;
    } else if (commandQueue_[0].bytes[1] != 0 && countdown_.load() == 0) {
        std::memcpy(write.out.data(), commandQueue_[0].bytes.data(), write.out.size());
        write.serial = commandQueue_[0].serial;
        write.kind = SenderWrite::Kind::Command;
        // Set before the write: a fast speaker's acknowledgment may arrive before the sender
        // could take the lock again, and must find `expect` in place.
        write.previousExpect = expect_.load();
        write.previousCountdown = countdown_.load();
        write.previousRetries = retries_.load();
        write.newExpect = write.out[5] >= kCmdData ? kExpectData : write.out[5];
        expect_.store(write.newExpect);
        countdown_.store(ResendCountdown(write.previousRetries));
        countdownArmed_.notify_all();
        retries_.store(write.previousRetries + 1);
    } else if (expect_.load() != kExpectBlockDone) {
        const int current = phase_.load();
        if (current == kPhaseSendMcu || current == kPhaseSendDsp)
            BuildNextChunk();
        else
            idleMs = kFirstResendTicks - countdown_.load();
        quiet = countdown_.load() == 0 && commandQueue_[0].bytes[1] == 0;
    }
    return write;
}

void CUpdateEngine::SettleWriteLocked(const SenderWrite& write, bool written) {
    if (write.kind == SenderWrite::Kind::Ack) {
        if (written)
            DequeueFrontLocked(QueueKind::Ack);
        else
            failures_.fetch_add(1);
        return;
    }
    if (written) return;
    failures_.fetch_add(1);
    if (commandQueue_[0].serial == write.serial && expect_.load() == write.newExpect) {
        expect_.store(write.previousExpect);
        countdown_.store(write.previousCountdown);
        retries_.store(write.previousRetries);
    }
}

CUpdateEngine::SenderRest CUpdateEngine::SenderPassTimed() {
    int idleMs = 0;
    bool quiet = false;
    // Until the countdown stops holding writes a pass does nothing.
    const int held = pause_.load() == 0 ? countdown_.load() - kCountdownHoldsWrites : 0;
    if (held > 0) return {SenderRest::UntilAckMayGo, Clock::Millis(held * kCountdownTickMs)};
    if (pause_.load() == 0 && countdown_.load() <= kCountdownHoldsWrites) {
        // A speaker that is listed but could not be opened (no access to its node yet) cannot
        // be written to: it waits between tries like an absent one, instead of failing on
        // every pass and enumerating again every few milliseconds.
        const bool open = deviceHandle_.load() != 0;
        if (present_.load() && active_.load() && open) {
            SenderWrite write;
            {
                std::lock_guard<std::mutex> guard(engineLock_);
                write = TakeWriteLocked(idleMs, quiet);
            }
            // Nothing is held while the device is written to.
            if (write.kind != SenderWrite::Kind::None) {
                const bool written = WriteReport(write.out.data(), write.out.size());
                std::lock_guard<std::mutex> guard(engineLock_);
                SettleWriteLocked(write, written);
            }
        } else if (finished_.load() == 0 && active_.load()) {
            {
                std::lock_guard<std::mutex> guard(engineLock_);
                countdown_.store(kFirstResendTicks);
            }
            countdownArmed_.notify_all();
            failures_.fetch_add(1);
        }
        if (failures_.load() > kReconnectAfterFailures && active_.load()) Reconnect();
    }
    if (quiet) return {SenderRest::UntilWork, Clock::Millis(0)};
    if (idleMs > 0) return {SenderRest::Sleep, Clock::Millis(idleMs)};
    return {};
}

}  // namespace tarn
