#pragma once

#include <iosfwd>

#include <json/json.h>

#include "usb/usb_update_run.h"

namespace tarn {

// The USB part of `tarn-update devices`: the master speaker as read over the link.
// {"present", "connected", "master": {"mcu", "dsp"}, "slave": {"mcu", "dsp", "linkState",
// "linked"}}; versions not reported are null, linkState 3 means not reported.
Json::Value UsbDevicesJson(const SpeakerInfo& info);
// The same as a text block of a few lines.
void PrintUsbDevices(std::ostream& out, const Json::Value& usb);

}  // namespace tarn
