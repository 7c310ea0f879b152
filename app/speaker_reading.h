#pragma once

#include <optional>
#include <string>

#include "app/commands.h"
#include "catalogue/firmware_version.h"

namespace tarn {

// What the speaker on USB and the Wi-Fi module on the LAN report of their firmware, for a
// command that would otherwise take the versions from its options ("check"). Each part is
// read only when asked for; what could not be read stays empty, and the notes say why.
struct SpeakerReading {
    std::optional<FirmwareVersion> mcu, dsp, wifi;
    std::optional<int> regionCode;
    std::string usbSource;  // "the speaker on USB", or why nothing was read there
    std::string lanSource;  // "the Wi-Fi module "<name>" at <address>", or why not
};

// Reads the master's versions when `usb`, the first module's Wi-Fi version and region when
// `lan`: real devices (neighbour table only, no pings), or with --demo the simulated ones.
// The speaker is opened only under the single-instance lock, so a running wizard is left
// alone.
SpeakerReading ReadPluggedInSpeaker(const RunContext& context, bool usb, bool lan);

}  // namespace tarn
