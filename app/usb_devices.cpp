/*
 * Turns what was read from the speaker pair into a JSON object, then prints that object as text.
 * PrintUsbDevices works from the JSON alone, so both outputs agree and a key renamed in
 * UsbDevicesJson must be renamed there too. A null version in the JSON becomes "unknown" in the
 * text.
 */
#include "app/usb_devices.h"

#include <cstdio>
#include <ostream>

namespace tarn {
namespace {

std::string VersionText(const SpeakerVersions& bytes, int first) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d", bytes[static_cast<std::size_t>(first)],
                  bytes[static_cast<std::size_t>(first) + 1],
                  bytes[static_cast<std::size_t>(first) + 2]);
    return text;
}

// A version with a byte the speaker reported as "no value" is unknown, not a 0 in its place.
Json::Value Versions(bool read, const SpeakerVersions& bytes, int known) {
    Json::Value value(Json::objectValue);
    // Bits 0 to 2 of known stand for the MCU bytes, bits 3 to 5 for the DSP bytes, and all three
    // must be set. With known = 0x3B bit 2 is missing, so mcu is null while dsp is still shown.
    value["mcu"] =
        read && (known & 0x07) == 0x07 ? Json::Value(VersionText(bytes, 0)) : Json::Value();
    value["dsp"] =
        read && (known & 0x38) == 0x38 ? Json::Value(VersionText(bytes, 3)) : Json::Value();
    return value;
}

std::string Shown(const Json::Value& version) {
    return version.isString() ? version.asString() : "unknown";
}

}  // namespace

Json::Value UsbDevicesJson(const SpeakerInfo& info) {
    Json::Value usb(Json::objectValue);
    usb["present"] = info.present;
    usb["connected"] = info.connected;
    usb["master"] = Versions(info.masterVersionsRead, info.master, info.masterKnown);
    usb["slave"] = Versions(info.slaveVersionsRead, info.slave, info.slaveKnown);
    // Added after the assignment above, which replaces the whole "slave" object and would drop
    // these keys.
    usb["slave"]["linkState"] = info.slaveState;
    usb["slave"]["linked"] =
        info.slaveState != kSlaveStateDisconnected && info.slaveState != kSlaveStateUnknown;
    return usb;
}

void PrintUsbDevices(std::ostream& out, const Json::Value& usb) {
    if (!usb["present"].asBool()) {
        out << "USB speaker: not found\n";
        return;
    }
    out << "USB speaker: " << (usb["connected"].asBool() ? "connected" : "found, not answering")
        << "\n";
    const Json::Value& master = usb["master"];
    const Json::Value& slave = usb["slave"];
    out << "  master  MCU " << Shown(master["mcu"]) << "  DSP " << Shown(master["dsp"]) << "\n";
    out << "  slave   MCU " << Shown(slave["mcu"]) << "  DSP " << Shown(slave["dsp"]) << "\n";
    const int state = slave["linkState"].asInt();
    // States other than the two named ones count as connected, matching "linked" above.
    out << "  slave link: "
        << (state == kSlaveStateUnknown        ? "not reported"
            : state == kSlaveStateDisconnected ? "not connected"
                                               : "connected")
        << " (state " << state << ")\n";
}

}  // namespace tarn
