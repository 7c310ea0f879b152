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
        Refuse(context, *error);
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
        Refuse(context, lanError);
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
        Refuse(context, *permission);
    else if (!info.present)
        Refuse(context, NoSpeakerLine());
    else if (!info.masterVersionsRead)
        Refuse(context, "the speaker did not report its versions");
    return usbAnswered || lan.count > 0 ? kExitOk : kExitFailed;
}

}  // namespace tarn
