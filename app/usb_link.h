#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/commands.h"
#include "sim/speaker/speaker_sim.h"
#include "usb/engine_timers.h"
#include "usb/hid_backend.h"
#include "usb/update_engine.h"

namespace tarn {

// The USB link of one command run: a backend chosen by the options (real HID interfaces,
// --hid-socket PATH for an outside emulator, or --demo with the simulated speaker pair in
// process), the started engine and the timers that lower its countdowns. Members are destroyed
// in reverse order, so the engine stops before the simulator and the backend go.
struct UsbLink {
    std::shared_ptr<HidBackend> backend;
    std::unique_ptr<SpeakerSimulator> simulator;
    std::unique_ptr<CUpdateEngine> engine;
    std::unique_ptr<EngineTimers> timers;
    // How long to wait for the speaker to answer (design ms): longer for an outside emulator,
    // which may plug in after the tool started.
    Clock::Millis answerWait{5000};
    // An outside emulator may plug in after the tool started; a real speaker is listed at once.
    bool waitsForPlugIn = false;
};

// The terminal line for no speaker on USB, with what to check.
std::string NoSpeakerLine();

// Starts the link; returns an error text when the chosen backend cannot be set up.
std::optional<std::string> StartUsbLink(const RunContext& context, UsbLink& link);

// On a started link whose speaker is listed but could not be opened for lack of permission:
// the terminal line that says so and names the udev rule to install. Nothing otherwise.
std::optional<std::string> UsbPermissionLine(const UsbLink& link);

}  // namespace tarn
