/*
 * Builds the five-line progress text of the update pages, together with the current line and the
 * number of check marks. StatusList picks a family from the update mask, that family's builder
 * picks the wording by page, and the layout fields are then derived from the result. Verification
 * flags change only the active line of the master and slave pages. Nothing is kept between calls,
 * so the same arguments give the same list.
 */
#include "wizard/status_list.h"

#include "catalogue/update_mask.h"

namespace tarn {
namespace {

// The variant of pages 12 and 13 chosen by the verification flags.
enum class Check { Verifying, Updating, Restarting };

// A pending event wins over both results: (true, 0, 0) is Verifying. Without one, both values must
// be exactly 1, so (false, 1, 1) is Updating and (false, 1, 0) is Restarting.
Check CheckOf(bool event, int first, int second) {
    if (event) return Check::Verifying;
    return first == 1 && second == 1 ? Check::Updating : Check::Restarting;
}

// Only the Updating text differs between callers. No line feed is included, so the caller adds one
// when another line follows; otherwise the list would lose a line.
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

// The current line counts from 0 while marks is a quantity, so equal values mean that every line
// before the current one is done: 3 and 3 is three finished lines with the fourth active.
StatusListModel Line(std::string text, int current, int marks) {
    StatusListModel m;
    m.text = std::move(text);
    m.currentLine = current;
    m.checkMarks = marks;
    return m;
}

// first3 must hold exactly three lines, each ended by a line feed, because the indices 3 and 4
// used below count on it.
StatusListModel SpeakersList(WizardPage page, const VerificationFlags& f,
                             const std::string& first3) {
    switch (page) {
        case WizardPage::Download:
            return Line(
                "Downloading firmware\nWi-Fi firmware already up to date\nPrepare speaker for "
                "firmware update\nUpdate master speaker \nUpdate slave speaker",
                0, 0);
        case WizardPage::WifiUpgrade:
        // This family has no Wi-Fi work, so both Wi-Fi pages already show the master speaker's
        // line as current, with the progress hidden until the master page itself.
        case WizardPage::WifiReboot: {
            StatusListModel m =
                Line(first3 + "Updating master speaker \nUpdate slave speaker", 3, 3);
            m.hideProgress = true;
            return m;
        }
        case WizardPage::MasterUpgrade: {
            Check c = CheckOf(f.statusEvent != 0, f.mcuVerified, f.dspVerified);
            return Line(
                first3 + CheckLine(c, "Updating master speaker ") + "\nUpdate slave speaker", 3, 3);
        }
        // The slave page reads its own pair of flags, so the master's results cannot affect this
        // line.
        case WizardPage::LeftUpgrade: {
            Check c = CheckOf(f.statusEvent != 0, f.slaveMcuOk, f.slaveDspOk);
            return Line(
                first3 + "Master speaker updated\n" + CheckLine(c, "Updating slave speaker"), 4, 4);
        }
        // Everything is finished: the current line stays at 4, the last valid index, while the
        // marks go up to 5. That fifth mark is what tells this state from the slave update, which
        // is 4 and 4.
        default:
            return Line(first3 + "Master speaker updated\nSlave speaker updated", 4, 5);
    }
}

// The one family where every step has work to do, so the current line moves on by one with each
// page: download 0, Wi-Fi 1, reboot 2, master 3, slave 4.
StatusListModel FullList(WizardPage page, const VerificationFlags& f) {
    const std::string done3 = "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\n";
    switch (page) {
        case WizardPage::Download:
            return Line(
                "Downloading firmware\nUpdate Wi-Fi firmware \nReboot speaker\nUpdate master "
                "speaker \nUpdate slave speaker",
                0, 0);
        case WizardPage::WifiUpgrade:
            return Line(
                "Firmware downloaded\nUpdating Wi-Fi firmware \nReboot speaker\nUpdate master "
                "speaker \nUpdate slave speaker",
                1, 1);
        case WizardPage::WifiReboot:
            return Line(
                "Firmware downloaded\nWi-Fi firmware updated\nRebooting speaker\nUpdate master "
                "speaker \nUpdate slave speaker",
                2, 2);
        case WizardPage::MasterUpgrade: {
            Check c = CheckOf(f.statusEvent != 0, f.mcuVerified, f.dspVerified);
            return Line(done3 + CheckLine(c, "Updating master speaker ") + "\nUpdate slave speaker",
                        3, 3);
        }
        case WizardPage::LeftUpgrade: {
            Check c = CheckOf(f.statusEvent != 0, f.slaveMcuOk, f.slaveDspOk);
            return Line(done3 + "Master speaker updated\n" + CheckLine(c, "Updating slave speaker"),
                        4, 4);
        }
        default:
            return Line(done3 + "Master speaker updated\nSlave speaker updated", 4, 5);
    }
}

// Takes no verification flags, as the speaker lines are fixed here: both read as up to date from
// the download page on.
StatusListModel WifiList(WizardPage page) {
    const std::string speakersDone =
        "Master speaker already up to date\nSlave speaker already up to date";
    switch (page) {
        case WizardPage::Download:
            return Line(
                "Downloading firmware\nUpdate Wi-Fi firmware\nReboot speaker\n" + speakersDone, 0,
                0);
        case WizardPage::WifiUpgrade:
            return Line(
                "Firmware downloaded\nUpdating Wi-Fi firmware \nReboot speaker\n" + speakersDone, 1,
                1);
        case WizardPage::WifiReboot:
            return Line(
                "Firmware downloaded\nWi-Fi firmware updated\nRebooting speaker\n" + speakersDone,
                2, 2);
        // Also reached by the master and slave pages, which have nothing to do in this family and
        // so show the finished list without progress.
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

// A mask with neither kind of bit gives Full, the same as a mask with both. Any single Wi-Fi bit
// is enough to count as Wi-Fi work.
StatusFamily StatusFamilyOf(int updateMask) {
    const bool wifi = (updateMask & kUpdateWifiAny) != 0;
    const bool speakers = (updateMask & kUpdateSpeakers) != 0;
    if (!wifi && speakers) return StatusFamily::SpeakersOnly;
    if (wifi && !speakers) return StatusFamily::WifiOnly;
    return StatusFamily::Full;
}

std::optional<StatusListModel> StatusList(WizardPage page, int updateMask,
                                          const VerificationFlags& flags, bool largeLayout) {
    // Keeps other pages away from the builders, whose default branches would show them a finished
    // update.
    if (!IsUpdatePage(page)) return std::nullopt;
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
    const bool download = page == WizardPage::Download;
    m.tallFirstLine = download && largeLayout && family != StatusFamily::Full;
    // Finished lines carry check marks and are indented; the download page has none of either.
    m.indentedLines = download ? 0 : (m.checkMarks == 5 ? 5 : m.currentLine);
    return m;
}

}  // namespace tarn
