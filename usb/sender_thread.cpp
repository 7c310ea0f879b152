// The sender thread: writes acknowledgments first, then the pending command with its resend
// countdown, feeds the data chunks, counts failures and reconnects. It never holds the engine
// lock while it writes or sleeps.
#include <cstring>

#include "usb/update_engine.h"

namespace tarn {
namespace {
constexpr int kReconnectAfterFailures = 30;
constexpr Clock::Millis kSenderPeriod{1};
}  // namespace

void CUpdateEngine::SenderLoop() {
    while (run.load() == 1 && !stopping_.load()) SenderPass();
}

void CUpdateEngine::SenderPass() {
    int idleMs = 0;
    if (pause.load() == 0 && countdown.load() <= 40) {
        // A speaker that is listed but could not be opened (no access to its node yet) cannot
        // be written to: it waits between tries like an absent one, instead of failing on
        // every pass and enumerating again every few milliseconds.
        const bool open = deviceHandle.load() != 0;
        if (present.load() && active.load() && open) {
            enum class Kind { None, Ack, Command } kind = Kind::None;
            Report out{};
            std::uint64_t serial = 0;
            int previousExpect = 0, previousCountdown = 0, previousRetries = 0, newExpect = 0;
            {
                std::lock_guard<std::mutex> guard(engineLock);
                if (ackQueue_[0][1] == 7) {
                    std::memcpy(out.data(), ackQueue_[0].data(), ackQueue_[0].size());
                    kind = Kind::Ack;
                } else if (commandQueue_[0].bytes[1] != 0 && countdown.load() == 0) {
                    std::memcpy(out.data(), commandQueue_[0].bytes.data(), out.size());
                    serial = commandQueue_[0].serial;
                    kind = Kind::Command;
                    // Set before the write: a fast speaker's acknowledgment may arrive before
                    // the sender could take the lock again, and must find `expect` in place.
                    previousExpect = expect.load();
                    previousCountdown = countdown.load();
                    previousRetries = retries.load();
                    newExpect = out[5] >= 40 ? kExpectData : out[5];
                    expect.store(newExpect);
                    countdown.store((previousRetries + 10) * 5);
                    retries.store(previousRetries + 1);
                } else if (expect.load() != kExpectBlockDone) {
                    const int current = phase.load();
                    if (current == kPhaseSendMcu || current == kPhaseSendDsp)
                        BuildNextChunk();
                    else
                        idleMs = 50 - countdown.load();
                }
            }
            if (kind != Kind::None) {
                const bool written = WriteReport(out.data(), out.size());
                std::lock_guard<std::mutex> guard(engineLock);
                if (kind == Kind::Ack) {
                    if (written)
                        DequeueFrontLocked(QueueKind::Ack);
                    else
                        failures.fetch_add(1);
                } else if (!written) {
                    failures.fetch_add(1);
                    if (commandQueue_[0].serial == serial && expect.load() == newExpect) {
                        expect.store(previousExpect);
                        countdown.store(previousCountdown);
                        retries.store(previousRetries);
                    }
                }
            }
        } else if (finished.load() == 0 && active.load()) {
            countdown.store(50);
            failures.fetch_add(1);
        }
        if (failures.load() > kReconnectAfterFailures && active.load()) Reconnect();
    }
    if (idleMs > 0) clock_.Sleep(Clock::Millis(idleMs));
    clock_.Sleep(kSenderPeriod);
}

}  // namespace tarn
