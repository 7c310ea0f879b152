// tarn-update devices: the speakers the tool can see and the versions they report.
#include <iostream>

#include "app/usb_devices.h"
#include "app/usb_link.h"

namespace tarn {

int RunDevicesCommand(const RunContext& context) {
    UsbLink link;
    if (auto error = StartUsbLink(context, link)) {
        context.err << "tarn-update: " << *error << "\n";
        return kExitFailed;
    }
    SpeakerInfo info = ReadSpeakerInfo(*link.engine, link.answerWait);
    Json::Value usb = UsbDevicesJson(info);
    if (context.args.Has("--json")) {
        Json::Value all(Json::objectValue);
        all["usb"] = usb;
        context.out << all.toStyledString();
    } else {
        PrintUsbDevices(context.out, usb);
    }
    if (!info.present) {
        context.err << "tarn-update: no Tarn Wireless speaker found on USB\n";
        return kExitFailed;
    }
    if (!info.masterVersionsRead) {
        context.err << "tarn-update: the speaker did not report its versions\n";
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace tarn
