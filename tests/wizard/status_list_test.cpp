/*
 * Checks the five-line progress list that StatusList builds from the page, the update mask and the
 * verification flags. The mask picks one of three families, the page decides how far the list has
 * got, and on pages 12 and 13 the flags choose the wording of the active line for families that
 * update the speakers. One table covers text, current line, check marks and the hidden progress
 * bar for each family on pages 9 to 14. Separate tests cover pages without a list, the mixed masks
 * and the tall first line.
 */
#include "wizard/status_list.h"
#include "tests/support/wizard_page_print.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// One sample mask per family. Bit 0x02 is in both this one and kSpeakers, so that bit alone
// doesn't decide the family.
constexpr int kFull = 0x01 | 0x02 | 0x08;
constexpr int kSpeakers = 0x02;
constexpr int kWifi = 0x10;

// Differs from AllGood only in the first flag, which turns "Updating ..." into "Verifying MCU and
// DSP " on pages 12 and 13.
VerificationFlags Event() {
    return {1, 1, 1, 1, 1};
}
VerificationFlags AllGood() {
    return {0, 1, 1, 1, 1};
}
// The zero in third place gives "Unable to verify,restarting update " on page 12 but has no effect
// on page 13, which is about the slave speaker.
VerificationFlags DspFailed() {
    return {0, 1, 0, 1, 1};
}
// The zero in fourth place is the counterpart for page 13.
VerificationFlags SlaveMcuFailed() {
    return {0, 1, 1, 0, 1};
}

// One call to StatusList and its expected result. The text holds five lines joined by line breaks,
// and its trailing spaces count.
struct Row {
    int mask;
    int page;
    VerificationFlags flags;
    const char* text;
    // Counted from 0, so 3 is the master speaker's line. It stays at 4, the last line, once
    // everything is finished.
    int current;
    // How many lines from the top are checked. It equals the current line while work goes on and
    // becomes 5 when all is done.
    int marks;
    // True on pages whose step the family doesn't need: 10 and 11 for speakers only, 12 to 14 for
    // Wi-Fi only.
    bool hide;
};

const Row kRows[] = {
    // Full family.
    {kFull, 9, AllGood(),
     "Downloading firmware\nUpdate Wi-Fi firmware \nReboot speaker\nUpdate master speaker \n"
     "Update slave speaker",
     0, 0, false},
    {kFull, 10, AllGood(),
     "Firmware downloaded\nUpdating Wi-Fi firmware \nReboot speaker\nUpdate master speaker \n"
     "Update slave speaker",
     1, 1, false},
    {kFull, 11, AllGood(),
     "Firmware downloaded\nWi-Fi firmware updated\nRebooting speaker\nUpdate master speaker \n"
     "Update slave speaker",
     2, 2, false},
    {kFull, 12, Event(),
     "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\nVerifying MCU and DSP \n"
     "Update slave speaker",
     3, 3, false},
    {kFull, 12, AllGood(),
     "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\nUpdating master speaker \n"
     "Update slave speaker",
     3, 3, false},
    {kFull, 12, DspFailed(),
     "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\nUnable to verify,restarting "
     "update \nUpdate slave speaker",
     3, 3, false},
    {kFull, 13, Event(),
     "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\nMaster speaker updated\n"
     "Verifying MCU and DSP ",
     4, 4, false},
    {kFull, 13, AllGood(),
     "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\nMaster speaker updated\n"
     "Updating slave speaker",
     4, 4, false},
    {kFull, 13, SlaveMcuFailed(),
     "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\nMaster speaker updated\n"
     "Unable to verify,restarting update ",
     4, 4, false},
    {kFull, 14, AllGood(),
     "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\nMaster speaker updated\n"
     "Slave speaker updated",
     4, 5, false},
    // A mask of 0 reads as the full family; a failed master flag does not matter on page 13.
    {0, 13, DspFailed(),
     "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\nMaster speaker updated\n"
     "Updating slave speaker",
     4, 4, false},
    // Speakers only.
    {kSpeakers, 9, AllGood(),
     "Downloading firmware\nWi-Fi firmware already up to date\nPrepare speaker for firmware "
     "update\nUpdate master speaker \nUpdate slave speaker",
     0, 0, false},
    {kSpeakers, 10, AllGood(),
     "Firmware downloaded\nWi-Fi firmware already up to date\nSpeaker ready for update\nUpdating "
     "master speaker \nUpdate slave speaker",
     3, 3, true},
    {kSpeakers, 11, AllGood(),
     "Firmware downloaded\nWi-Fi firmware already up to date\nSpeaker ready for update\nUpdating "
     "master speaker \nUpdate slave speaker",
     3, 3, true},
    {kSpeakers, 12, Event(),
     "Firmware downloaded\nWi-Fi firmware already up to date\nSpeaker ready for update\nVerifying "
     "MCU and DSP \nUpdate slave speaker",
     3, 3, false},
    {kSpeakers, 12, AllGood(),
     "Firmware downloaded\nWi-Fi firmware already up to date\nSpeaker ready for update\nUpdating "
     "master speaker \nUpdate slave speaker",
     3, 3, false},
    {kSpeakers, 12, DspFailed(),
     "Firmware downloaded\nWi-Fi firmware already up to date\nSpeaker ready for update\nUnable to "
     "verify,restarting update \nUpdate slave speaker",
     3, 3, false},
    {kSpeakers, 13, Event(),
     "Firmware downloaded\nWi-Fi firmware already up to date\nSpeaker ready for update\nMaster "
     "speaker updated\nVerifying MCU and DSP ",
     4, 4, false},
    {kSpeakers, 13, AllGood(),
     "Firmware downloaded\nWi-Fi firmware already up to date\nSpeaker ready for update\nMaster "
     "speaker updated\nUpdating slave speaker",
     4, 4, false},
    {kSpeakers, 13, SlaveMcuFailed(),
     "Firmware downloaded\nWi-Fi firmware already up to date\nSpeaker ready for update\nMaster "
     "speaker updated\nUnable to verify,restarting update ",
     4, 4, false},
    {kSpeakers, 14, AllGood(),
     "Firmware downloaded\nWi-Fi firmware already up to date\nSpeaker ready for update\nMaster "
     "speaker updated\nSlave speaker updated",
     4, 5, false},
    // Wi-Fi only; the verification flags play no part.
    {kWifi, 9, Event(),
     "Downloading firmware\nUpdate Wi-Fi firmware\nReboot speaker\nMaster speaker already up to "
     "date\nSlave speaker already up to date",
     0, 0, false},
    {kWifi, 10, AllGood(),
     "Firmware downloaded\nUpdating Wi-Fi firmware \nReboot speaker\nMaster speaker already up to "
     "date\nSlave speaker already up to date",
     1, 1, false},
    {kWifi, 11, AllGood(),
     "Firmware downloaded\nWi-Fi firmware updated\nRebooting speaker\nMaster speaker already up to "
     "date\nSlave speaker already up to date",
     2, 2, false},
    {kWifi, 12, DspFailed(),
     "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\nMaster speaker already up to "
     "date\nSlave speaker already up to date",
     4, 5, true},
    {kWifi, 13, Event(),
     "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\nMaster speaker already up to "
     "date\nSlave speaker already up to date",
     4, 5, true},
    {kWifi, 14, AllGood(),
     "Firmware downloaded\nWi-Fi firmware updated\nSpeaker rebooted\nMaster speaker already up to "
     "date\nSlave speaker already up to date",
     4, 5, true},
};

TEST(StatusList, TextCurrentLineCheckMarksAndBarByFamilyAndPage) {
    for (const Row& row : kRows) {
        // Rows that differ only in their flags share this label; the text in the failure message
        // tells them apart.
        SCOPED_TRACE(::testing::Message() << "mask " << row.mask << " page " << row.page);
        auto list = StatusList(PageNumbered(row.page), row.mask, row.flags);
        // Must stop the test here, because the checks below dereference the optional.
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(list->text, row.text);
        EXPECT_EQ(list->currentLine, row.current);
        EXPECT_EQ(list->checkMarks, row.marks);
        EXPECT_EQ(list->hideProgress, row.hide);
        // Finished lines are indented; all five once everything is finished; none on page 9.
        EXPECT_EQ(list->indentedLines, row.page == 9 ? 0 : row.marks == 5 ? 5 : row.current);
    }
}

// Pages 8 and 15 are the direct neighbours of the range 9 to 14, so a bound that is off by one
// shows up here.
TEST(StatusList, OnlyOnTheUpdatePages) {
    for (int page : {0, 7, 8, 15, 20})
        EXPECT_FALSE(StatusList(PageNumbered(page), kFull, AllGood()).has_value());
}

TEST(StatusList, FamiliesAndTheTallFirstLineOfPage9) {
    EXPECT_EQ(StatusFamilyOf(0), StatusFamily::Full);
    // 0x1D is 0x01, 0x04, 0x08 and 0x10 together: a mask can be Full without 0x02. In turn, 0x03
    // is SpeakersOnly, and adding 0x08 makes it kFull's 0x0B.
    EXPECT_EQ(StatusFamilyOf(0x1D), StatusFamily::Full);
    EXPECT_EQ(StatusFamilyOf(0x03), StatusFamily::SpeakersOnly);
    EXPECT_EQ(StatusFamilyOf(0x04), StatusFamily::WifiOnly);
    // The tall line needs three things at once: the last argument true, the download page, and a
    // family other than Full. Each false case below breaks just one of them.
    EXPECT_TRUE(StatusList(WizardPage::Download, kSpeakers, AllGood(), true)->tallFirstLine);
    EXPECT_TRUE(StatusList(WizardPage::Download, kWifi, AllGood(), true)->tallFirstLine);
    EXPECT_FALSE(StatusList(WizardPage::Download, kFull, AllGood(), true)->tallFirstLine);
    EXPECT_FALSE(StatusList(WizardPage::Download, kWifi, AllGood(), false)->tallFirstLine);
    EXPECT_FALSE(StatusList(WizardPage::WifiUpgrade, kWifi, AllGood(), true)->tallFirstLine);
}

}  // namespace
}  // namespace tarn
