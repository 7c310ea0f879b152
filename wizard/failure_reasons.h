#pragma once

#include <string>

#include "network/wifi_updater.h"
#include "usb/update_engine.h"

namespace tarn {

// Texts for the log that say why the supervisor raised an alert, built from the fields it
// reads. They name states and numbers, never the alert's own wording.

// "USB link: present 1, connected 0, slave state 3, 6 resends, phase send MCU, chunk 4,
// offset 2048, expecting 0x26"
std::string DescribeUsbLink(const CUpdateEngine& engine);

// The image the engine could not read, with the system's reason ("MCU image /x: No such file
// or directory"), or a note that both can be read now.
std::string DescribeImageFiles(const CUpdateEngine& engine);

// The same for the Wi-Fi image the module was to receive.
std::string DescribeWifiImage(const CWifiUpdater& network);

// "module 192.168.1.20: progress 45.0 %, update countdown 12, reboot countdown 500, 3 failed
// pings"
std::string DescribeWifiUpdate(const CWifiUpdater& network);

// "phase send DSP": the name of an engine phase.
std::string PhaseName(int phase);

// Why a file cannot be read: empty when it can, else "<path>: <errno text>".
std::string UnreadableFile(const std::string& path);

}  // namespace tarn
