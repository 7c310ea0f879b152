// tarn-update devices: the speakers the tool can see and the versions they report, on USB
// and on the LAN.
#include <iostream>

#include "app/devices_lan.h"
#include "app/speaker_lock.h"
#include "app/usb_devices.h"
#include "app/usb_link.h"

namespace tarn {

int RunDevicesCommand(const RunContext& context) {
    if (auto refused = RefuseSharedSpeaker(context)) return *refused;
    UsbLink link;
    if (auto error = StartUsbLink(context, link)) {
        context.err << "tarn-update: " << *error << "\n";
        return kExitFailed;
    }
    const std::optional<std::string> permission = UsbPermissionLine(link);
    // A speaker this user may not open will not answer, and a real one not listed now is not
    // plugged in: no need to wait for either.
    const bool absent = !link.waitsForPlugIn && !link.engine->present();
    SpeakerInfo info =
        ReadSpeakerInfo(*link.engine, permission || absent ? Clock::Millis(0) : link.answerWait);
    Json::Value usb = UsbDevicesJson(info);

    LanListing lan;
    std::string lanError;
    if (!ListLanSpeakers(context, lan, lanError)) {
        context.err << "tarn-update: " << lanError << "\n";
        return kExitFailed;
    }

    if (context.args.Has("--json")) {
        Json::Value all(Json::objectValue);
        all["usb"] = usb;
        all["lan"] = lan.json;
        context.out << all.toStyledString();
    } else {
        PrintUsbDevices(context.out, usb);
        context.out << "\n" << lan.text;
    }

    const bool usbAnswered = info.present && info.masterVersionsRead;
    if (permission)
        context.err << *permission << "\n";
    else if (!info.present)
        context.err << NoSpeakerLine() << "\n";
    else if (!info.masterVersionsRead)
        context.err << "tarn-update: the speaker did not report its versions\n";
    return usbAnswered || lan.count > 0 ? kExitOk : kExitFailed;
}

}  // namespace tarn
