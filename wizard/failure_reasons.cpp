/*
 * Turns the state of the USB engine and the Wi-Fi updater into one-line texts for the log. The
 * link and update texts only format values read through accessors, while the image texts open the
 * files afresh to learn the system's reason. An image text therefore tells how the file stands
 * when the text is built, which may differ from the moment the update stumbled over it.
 */
#include "wizard/failure_reasons.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarn {

std::string PhaseName(int phase) {
    switch (phase) {
        case kPhaseIdle:
            return "idle";
        case kPhaseSendMcu:
            return "send MCU";
        case kPhaseVerifyMcu:
            return "verify MCU";
        case kPhaseSendDsp:
            return "send DSP";
        case kPhaseVerifyDsp:
            return "verify DSP";
        case kPhaseSlaveMcu:
            return "slave MCU";
        case kPhaseSlaveDsp:
            return "slave DSP";
    }
    // A phase without a name appears as its number, so the log line still tells which value it
    // was.
    return std::to_string(phase);
}

std::string DescribeUsbLink(const CUpdateEngine& e) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "USB link: present %d, connected %d, slave state %d, %d resends, phase %s, "
                  "chunk %d, offset %u, expecting 0x%02X",
                  e.present() ? 1 : 0, e.connected() ? 1 : 0, e.slaveState(), e.retries(),
                  PhaseName(e.phase()).c_str(), e.chunkIndex(), e.offset(),
                  static_cast<unsigned>(e.expect()) & 0xFFu);
    return text;
}

std::string UnreadableFile(const std::string& path) {
    if (path.empty()) return "(no path given)";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return path + ": " + std::strerror(errno);
    char byte;
    // Opening is not proof enough: a directory opens read-only without error and fails only here,
    // and an empty file shows itself by a count of 0.
    const ssize_t got = ::read(fd, &byte, 1);
    // Taken before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (got < 0) return path + ": " + std::strerror(error);
    if (got == 0) return path + ": empty file";
    return "";
}

std::string DescribeImageFiles(const CUpdateEngine& engine) {
    const int items = engine.updateItems();
    std::string text;
    // Bit 1 of the items selects the MCU image and bit 2 the DSP image; an image that is not
    // selected is not probed.
    if (items & 1)
        if (std::string why = UnreadableFile(engine.McuPath()); !why.empty())
            text += "MCU image " + why;
    if (items & 2)
        if (std::string why = UnreadableFile(engine.DspPath()); !why.empty())
            text += (text.empty() ? "DSP image " : "; DSP image ") + why;
    // Reached when no selected file shows a fault now; both paths are named even if one image was
    // selected.
    if (text.empty())
        text = "the images " + engine.McuPath() + " and " + engine.DspPath() +
               " changed or could not be read in full";
    return text;
}

std::string DescribeWifiImage(const CWifiUpdater& network) {
    const std::string path = network.WifiFirmwarePath();
    std::string why = UnreadableFile(path);
    if (why.empty()) why = path + ": could not be read in full";
    return "Wi-Fi image " + why;
}

std::string DescribeWifiUpdate(const CWifiUpdater& n) {
    char text[256];
    // Counts in tenths of a percent: 453 prints as "45.3 %".
    const int progress = n.wifiProgress();
    std::snprintf(text, sizeof text,
                  "module %s: progress %d.%d %%, update countdown %d, reboot countdown %d, "
                  "reconnect countdown %d, %d failed pings",
                  n.SelectedSpeakerIp().c_str(), progress / 10, progress % 10, n.updateCountdown(),
                  n.rebootCountdown(), n.reconnectCountdown(), n.pingFailures());
    return text;
}

}  // namespace tarn
