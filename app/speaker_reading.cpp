#include "app/speaker_reading.h"

#include <sstream>

#include "app/command_line.h"
#include "app/devices_lan.h"
#include "app/usb_link.h"
#include "common/log.h"
#include "common/terminal_text.h"
#include "usb/usb_update_run.h"
#include "wizard/single_instance.h"

namespace tarn {
namespace {

void ReadUsb(const RunContext& context, SpeakerReading& reading) {
    if (!context.args.Has("--demo") &&
        TakeSingleInstanceLock(DefaultInstanceLockPath()) == LockResult::HeldElsewhere) {
        reading.usbSource = "not read: another instance of tarn-update is using the speaker";
        return;
    }
    UsbLink link;
    if (auto error = StartUsbLink(context, link)) {
        reading.usbSource = "not read: " + *error;
        return;
    }
    if (UsbPermissionLine(link) || (!link.waitsForPlugIn && !link.engine->present())) {
        reading.usbSource = "no speaker on USB that this user may open";
        return;
    }
    const SpeakerInfo info = ReadSpeakerInfo(*link.engine, link.answerWait);
    constexpr int kAllSixBytes = 0x3F;
    if (!info.masterVersionsRead || (info.masterKnown & kAllSixBytes) != kAllSixBytes) {
        reading.usbSource =
            info.present ? "the speaker on USB did not report its versions" : "no speaker on USB";
        return;
    }
    const auto& v = info.master;
    reading.mcu = FirmwareVersion{v[0], v[1], v[2]};
    reading.dsp = FirmwareVersion{v[3], v[4], v[5]};
    reading.usbSource = "the speaker on USB";
}

void ReadLan(const RunContext& context, SpeakerReading& reading) {
    // The listing's notes are for "devices"; here the source line says what was found.
    std::ostringstream notes;
    const RunContext quiet{context.args, context.config, context.clock, context.out, notes};
    LanListing listing;
    std::string error;
    if (!ListLanSpeakers(quiet, listing, error)) {
        reading.lanSource = "not read: " + error;
        return;
    }
    if (listing.count == 0) {
        reading.lanSource = "no Wi-Fi module in the neighbour table";
        return;
    }
    const Json::Value& first = listing.json["speakers"][0];
    const auto parts = ParseVersionText(first["wifiVersion"].asString());
    if (!parts) {
        reading.lanSource = "the Wi-Fi module reported no version";
        return;
    }
    reading.wifi = FirmwareVersion{static_cast<std::uint8_t>((*parts)[0]),
                                   static_cast<std::uint8_t>((*parts)[1]),
                                   static_cast<std::uint8_t>((*parts)[2])};
    reading.regionCode = first["region"].asInt();
    reading.lanSource = "the Wi-Fi module \"" + EscapeControlChars(first["name"].asString()) +
                        "\" at " + EscapeControlChars(first["address"].asString());
}

}  // namespace

SpeakerReading ReadPluggedInSpeaker(const RunContext& context, bool usb, bool lan) {
    SpeakerReading reading;
    if (usb) ReadUsb(context, reading);
    if (lan) ReadLan(context, reading);
    log::Info("check: installed versions from USB: {}; from the LAN: {}",
              usb ? reading.usbSource : "options", lan ? reading.lanSource : "options");
    return reading;
}

}  // namespace tarn
