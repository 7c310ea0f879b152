#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "usb/transfer_stall.h"
#include "usb/update_engine.h"

namespace tarn {

// What a speaker reports about itself over the link.
struct SpeakerInfo {
    bool present = false;
    bool connected = false;
    bool masterVersionsRead = false;
    bool slaveVersionsRead = false;
    SpeakerVersions master{};
    SpeakerVersions slave{};
    // Bit i: byte i has a value (the speaker may report a byte as "no value").
    int masterKnown = 0;
    int slaveKnown = 0;
    int slaveState = kSlaveStateUnknown;
};

// Waits (design time) until the speaker answered the version and slave-state queries that the
// engine's reset queued, or the time is up; then returns what is known.
SpeakerInfo ReadSpeakerInfo(CUpdateEngine& engine, Clock::Millis limit);

// The limits under which RunUsbUpdate gives up (design time).
struct UsbUpdateLimits {
    Clock::Millis readyWait{30000};  // StartUpdate answered by Ready
    Clock::Millis linkLost{10000};   // the link may be down this long
    int maxFailures = 3;             // verification or slave-programming failures of one kind
    int maxRetries = 5;              // sends of one command without an acknowledgment
    int slaveSilentWatchdogs = 4;    // 15-second watchdog periods without slave progress
    // The master may take this long without a step forward while the images go to it and are
    // verified; no command is outstanding then, so no repetition count would notice a stall.
    Clock::Millis transferStall{60000};
    // The speaker owes a report it may never repeat (BlockDone, VerifyResult, the slave's
    // finish): the run ends after this long without it.
    Clock::Millis speakerSilence{kSpeakerSilenceLimit};
};

struct UsbUpdateOutcome {
    bool finished = false;
    std::string message;  // why it stopped, when it did not finish
};

// Runs the USB part of an update on a started engine, from StartUpdate to the acknowledged
// Finish, as the wizard's supervisor does on its update pages: repeats StartUpdate every second
// until the speaker is ready, watches the failure counters, the link, the slave and the image
// files, and refreshes the progress. `progress` gets the per-mille value and whether the slave
// is being programmed. `cancel` (may be null) stops it early. When it does not finish, nothing
// more is sent and no Finish can follow.
UsbUpdateOutcome RunUsbUpdate(CUpdateEngine& engine, int updateItems, const UsbUpdateLimits& limits,
                              const std::function<void(int perMille, bool slave)>& progress,
                              const std::atomic<bool>* cancel = nullptr);

}  // namespace tarn
