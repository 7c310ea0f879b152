/*
 * Builds the USB link from the bottom up: a backend chosen by option, then the update engine on
 * it, then the timers that refer to the engine. StartUsbLink returns nothing on success and an
 * error text on failure. A failed start can leave the link partly filled, which is why
 * UsbPermissionLine checks its pointers before using them.
 */
#include "app/usb_link.h"

#include "usb/device_access.h"
#include "usb/hidapi_backend.h"
#include "usb/socket_hid_backend.h"

namespace tarn {

std::optional<std::string> StartUsbLink(const RunContext& context, UsbLink& link) {
    // The demo is tested first, so it wins when both options are given.
    if (context.args.Has("--demo")) {
        auto backend = std::make_shared<SocketHidBackend>();
        link.backend = backend;
        link.simulator = std::make_unique<SpeakerSimulator>(SpeakerSimOptions{}, context.clock,
                                                            InProcessConnector(*backend));
        if (!link.simulator->Start()) return "cannot start the simulated speaker";
        // The simulated speaker plugs in on the backend's thread, a moment after Start.
        link.waitsForPlugIn = true;
    } else if (context.args.Has("--hid-socket")) {
        auto backend = std::make_shared<SocketHidBackend>();
        // Listening comes before the backend is stored, so a failure here leaves link.backend as
        // it was.
        if (std::string error = backend->Listen(context.args.Value("--hid-socket")); !error.empty())
            return "--hid-socket: " + error;
        link.backend = backend;
        link.answerWait = Clock::Millis(15000);
        link.waitsForPlugIn = true;
    } else {
        link.backend = std::make_shared<HidapiBackend>();
    }
    link.engine = std::make_unique<CUpdateEngine>(link.backend, context.clock);
    link.timers = std::make_unique<EngineTimers>(*link.engine);
    if (!link.engine->EngineStart()) return "cannot set up the HID transport";
    return std::nullopt;
}

std::string NoSpeakerLine() {
    return std::string(
               "tarn-update: no Tarn Wireless speaker found on USB: check that the master "
               "speaker is switched on and connected to this computer with a USB cable, and that "
               "the udev rule ") +
           kSpeakerUdevRule + " is installed";
}

std::optional<std::string> UsbPermissionLine(const UsbLink& link) {
    // Without an engine and a backend there is nothing to ask about a denied device node.
    if (!link.engine || !link.backend) return std::nullopt;
    const std::optional<std::string> node = DeniedSpeakerNode(*link.engine, *link.backend);
    if (!node) return std::nullopt;
    return SpeakerPermissionLine(*node);
}

}  // namespace tarn
