#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/clock.h"

namespace tarn {

class CUpdateEngine;

// The speaker may not repeat a report the host missed. Where the engine waits for one with no
// command of its own outstanding (BlockDone, VerifyResult, the slave's progress), nothing else
// would ever notice the loss; commands still outstanding are counted by their retries.
inline constexpr Clock::Millis kSpeakerSilenceLimit{20000};

// What the engine waits for from the speaker, with no command outstanding, as a phrase for a
// message ("BlockDone after block 2 of the MCU image"); nothing when it waits for nothing.
std::optional<std::string> AwaitedSpeakerReport(const CUpdateEngine& engine);

// Watches an update for a speaker that stays silent while it owes a report. Check is called
// every pass of a supervisor with the design time; it returns the awaited report once the
// transfer has not moved for `limit` while that report was due.
class SpeakerSilenceWatch {
  public:
    explicit SpeakerSilenceWatch(Clock::Millis limit = kSpeakerSilenceLimit) : limit_(limit) {}
    std::optional<std::string> Check(const CUpdateEngine& engine, std::int64_t nowMs);
    void Reset() { since_ = -1; }

  private:
    struct Mark {
        int phase = -1, chunk = -1, expect = -1, failures = -1;
        std::uint32_t offset = 0;
        bool operator==(const Mark&) const = default;
    };
    Clock::Millis limit_;
    Mark mark_;
    std::int64_t since_ = -1;
};

}  // namespace tarn
