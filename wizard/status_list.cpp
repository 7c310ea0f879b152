#include "wizard/status_list.h"

namespace tarn {
namespace {

// The variant of pages 12 and 13 chosen by the verification flags.
enum class Check { Verifying, Updating, Restarting };

Check CheckOf(bool event, int first, int second) {
    if (event) return Check::Verifying;
    return first == 1 && second == 1 ? Check::Updating : Check::Restarting;
}

const char* CheckLine(Check check, const char* updating) {
    switch (check) {
        case Check::Verifying:
            return "Verifying MCU and DSP ";
        case Check::Updating:
            return updating;
        case Check::Restarting:
            return "Unable to verify,restarting update ";
    }
    return updating;
}

StatusListModel Line(std::string text, int current, int marks) {
    StatusListModel m;
    m.text = std::move(text);
    m.currentLine = current;
    m.checkMarks = marks;
    return m;
}

StatusListModel SpeakersList(int page, const VerificationFlags& f, const std::string& first3) {
    switch (page) {
        case 9:
            return Line(
                "Downloading firmware\nWi-Fi firmware already up to date\nPrepare speaker for "
                "firmware update\nUpdate master speaker \nUpdate slave speaker",
                0, 0);
        case 10:
        case 11: {
            StatusListModel m =
                Line(first3 + "Updating master speaker \nUpdate slave speaker", 3, 3);
            m.hideProgress = true;
            return m;
        }
        case 12: {
            Check c = CheckOf(f.statusEvent != 0, f.mcuVerified, f.dspVerified);
            return Line(
                first3 + CheckLine(c, "Updating master speaker ") + "\nUpdate slave speaker", 3, 3);
        }
        case 13: {
            Check c = CheckOf(f.statusEvent != 0, f.slaveMcuOk, f.slaveDspOk);
            return Line(
                first3 + "Master speaker updated\n" + CheckLine(c, "Updating slave speaker"), 4, 4);
        }
        default:
            return Line(first3 + "Master speaker updated\nSlave speaker updated", 4, 5);
    }
}

StatusListModel FullList(int page, const VerificationFlags& f) {
    const std::string done3 = "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\n";
    switch (page) {
        case 9:
            return Line(
                "Downloading firmware\nUpdate Wi-Fi firmware \nReboot speaker\nUpdate master "
                "speaker \nUpdate slave speaker",
                0, 0);
        case 10:
            return Line(
                "Firmware downloaded\nUpdating Wi-Fi firmware \nReboot speaker\nUpdate master "
                "speaker \nUpdate slave speaker",
                1, 1);
        case 11:
            return Line(
                "Firmware downloaded\nWi-Fi firmware updated\nRebooting speaker\nUpdate master "
                "speaker \nUpdate slave speaker",
                2, 2);
        case 12: {
            Check c = CheckOf(f.statusEvent != 0, f.mcuVerified, f.dspVerified);
            return Line(done3 + CheckLine(c, "Updating master speaker ") + "\nUpdate slave speaker",
                        3, 3);
        }
        case 13: {
            Check c = CheckOf(f.statusEvent != 0, f.slaveMcuOk, f.slaveDspOk);
            return Line(done3 + "Master speaker updated\n" + CheckLine(c, "Updating slave speaker"),
                        4, 4);
        }
        default:
            return Line(done3 + "Master speaker updated\nSlave speaker updated", 4, 5);
    }
}

StatusListModel WifiList(int page) {
    const std::string speakersDone =
        "Master speaker already up to date\nSlave speaker already up to date";
    switch (page) {
        case 9:
            return Line(
                "Downloading firmware\nUpdate Wi-Fi firmware\nReboot speaker\n" + speakersDone, 0,
                0);
        case 10:
            return Line(
                "Firmware downloaded\nUpdating Wi-Fi firmware \nReboot speaker\n" + speakersDone, 1,
                1);
        case 11:
            return Line(
                "Firmware downloaded\nWi-Fi firmware updated\nRebooting speaker\n" + speakersDone,
                2, 2);
        default: {
            StatusListModel m = Line(
                "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\n" + speakersDone, 4,
                5);
            m.hideProgress = true;
            return m;
        }
    }
}

}  // namespace

StatusFamily StatusFamilyOf(int updateMask) {
    const bool wifi = (updateMask & 0x1C) != 0;
    const bool speakers = (updateMask & 0x03) != 0;
    if (!wifi && speakers) return StatusFamily::SpeakersOnly;
    if (wifi && !speakers) return StatusFamily::WifiOnly;
    return StatusFamily::Full;
}

std::optional<StatusListModel> StatusList(int page, int updateMask, const VerificationFlags& flags,
                                          bool largeLayout) {
    if (page < 9 || page > 14) return std::nullopt;
    const StatusFamily family = StatusFamilyOf(updateMask);
    StatusListModel m;
    switch (family) {
        case StatusFamily::Full:
            m = FullList(page, flags);
            break;
        case StatusFamily::SpeakersOnly:
            m = SpeakersList(page, flags,
                             "Firmware downloaded\nWi-Fi firmware already up to date\nSpeaker "
                             "ready for update\n");
            break;
        case StatusFamily::WifiOnly:
            m = WifiList(page);
            break;
    }
    m.tallFirstLine = page == 9 && largeLayout && family != StatusFamily::Full;
    // Finished lines carry check marks and are indented; page 9 has none of either.
    m.indentedLines = page == 9 ? 0 : (m.checkMarks == 5 ? 5 : m.currentLine);
    return m;
}

}  // namespace tarn
