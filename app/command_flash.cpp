// tarn-update flash: the USB part of an update alone, with local MCU and DSP image files.
#include <unistd.h>

#include <iostream>
#include <string>

#include <json/json.h>

#include "app/flash_image.h"
#include "app/flash_progress.h"
#include "app/speaker_lock.h"
#include "app/usb_link.h"
#include "common/log.h"
#include "usb/usb_update_run.h"

namespace tarn {

int RunFlashCommand(const RunContext& context) {
    const std::string mcu = context.args.Value("--mcu");
    const std::string dsp = context.args.Value("--dsp");
    if (mcu.empty() && dsp.empty()) {
        context.err << "tarn-update: flash needs --mcu FILE, --dsp FILE or both\n"
                       "Try 'tarn-update --help' for more information.\n";
        return kExitUsage;
    }
    // Each image is read once, here: the bytes checked are the bytes sent, and a file changed
    // during the send cannot mix its new bytes into the old. Refused before anything is sent:
    // an empty image would "finish" without changing the speaker, and a folder, FIFO or device
    // is no image at all.
    ImageBytes images[2];
    for (int i = 0; i < 2; ++i) {
        const std::string& file = i == 0 ? mcu : dsp;
        if (file.empty()) continue;
        ImageFile image = ReadImageFile(file);
        if (!image.problem.empty()) {
            log::Error("flash: {}", image.problem);
            context.err << "tarn-update: " << image.problem << "\n";
            return kExitFailed;
        }
        log::Info("flash: {} read, {} bytes", file, image.bytes->size());
        images[i] = std::move(image.bytes);
    }
    const int items = (mcu.empty() ? 0 : 1) | (dsp.empty() ? 0 : 2);
    if (auto refused = RefuseSharedSpeaker(context)) return *refused;
    const bool json = context.args.Has("--json");

    UsbLink link;
    if (auto error = StartUsbLink(context, link)) {
        Refuse(context, *error);
        return kExitFailed;
    }
    if (auto permission = UsbPermissionLine(link)) {
        Refuse(context, *permission);
        return kExitFailed;
    }
    if (!link.waitsForPlugIn && !link.engine->present()) {
        Refuse(context, NoSpeakerLine());
        return kExitFailed;
    }
    SpeakerInfo info = ReadSpeakerInfo(*link.engine, link.answerWait);
    if (!info.present || !info.connected) {
        Refuse(context, info.present ? "the speaker on USB does not answer" : NoSpeakerLine());
        return kExitFailed;
    }
    if (info.slaveState == kSlaveStateDisconnected) {
        Refuse(context, "the slave speaker is not connected to the master");
        return kExitFailed;
    }
    link.engine->SetImages(images[0], images[1]);

    FlashProgress progress(context.out, &context.out == &std::cout && isatty(STDOUT_FILENO) == 1);
    UsbUpdateOutcome outcome =
        RunUsbUpdate(*link.engine, items, UsbUpdateLimits{}, [&](int perMille, bool slave) {
            if (!json) progress.Show(perMille, slave);
        });
    if (json) {
        Json::Value result(Json::objectValue);
        result["finished"] = outcome.finished;
        if (!outcome.finished) result["error"] = outcome.message;
        const ImageChecks master = link.engine->Checks(Checker::Master);
        const ImageChecks slave = link.engine->Checks(Checker::Slave);
        result["mcuVerifyFailures"] = master.mcuFailures;
        result["dspVerifyFailures"] = master.dspFailures;
        result["slaveMcuFailures"] = slave.mcuFailures;
        result["slaveDspFailures"] = slave.dspFailures;
        context.out << result.toStyledString();
    } else {
        progress.End();
    }
    if (!outcome.finished) {
        Refuse(context, "update over USB failed: " + outcome.message);
        return kExitFailed;
    }
    if (!json) context.out << "Update finished: the speakers have the new firmware.\n";
    return kExitOk;
}

}  // namespace tarn
