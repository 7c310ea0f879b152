/*
 * Checks the version texts the wizard shows before an update (page 8) and after it (page 15).
 * Fixture builds one set of inputs in which the versions differ by source, and the tests vary the
 * page, the update mask, the picker entry or the region byte and compare the labels, the master
 * and slave columns and the highlighted lines. Further tests cover inputs left at their defaults,
 * pages that have no table, and the line heights.
 */
#include "wizard/version_table.h"
#include "tests/support/wizard_page_print.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// Versions that could be mixed up differ in at least one number, for example 1.2.3 for the
// master's MCU and 1.2.2 for the slave's, so a value taken from the wrong field changes the text.
VersionTableInputs Fixture(int page, int mask) {
    VersionTableInputs in;
    in.currentPage = PageNumbered(page);
    in.updateMask = mask;
    // Entry 0 takes the EU image, hence the 4.0.1 in the page 8 rows.
    in.pickerIndex = 0;
    in.mcuVersion = {1, 3, 0};
    in.dspVersion = {2, 1, 0};
    in.wifiEuVersion = {4, 0, 1};
    in.wifiTwVersion = {4, 0, 2};
    in.wifiUsVersion = {4, 0, 3};
    in.masterVersions = {VersionBytes{1, 2, 3}, VersionBytes{2, 0, 9}};
    in.slaveVersions = {VersionBytes{1, 2, 2}, VersionBytes{2, 0, 8}};
    // Four numbers: the first three are the version shown as 4.0.0, the last is the region. Region
    // 1 yields "EU, UK and Japan" when the mask has no Wi-Fi bit, so every page 15 row can end
    // with the same line.
    in.speakerWifiVersion = {4, 0, 0, 1};
    in.returnedWifiVersion = {4, 0, 1};  // the module came back with the EU image
    return in;
}

// MCU, DSP and Wi-Fi written as three bits, most significant first, as the tables list them.
int MaskOf(int mdw) {
    // The order of the bits is reversed: 0b110 (MCU and DSP) becomes 0x03 and 0b001 (Wi-Fi)
    // becomes 0x04. Of the Wi-Fi bits only 0x04 is produced; 0x08 and 0x10 have their own test.
    return (mdw & 4 ? 0x01 : 0) | (mdw & 2 ? 0x02 : 0) | (mdw & 1 ? 0x04 : 0);
}

struct Row {
    int page;
    int mdw;
    const char* labels;  // page 15: without the region line
    const char* master;
    const char* slave;
};

// The spacing is part of the expected text and must be kept when editing. "Already up to date" for
// MCU or DSP ends in a blank when the Wi-Fi bit is set and has none when it is clear; mask 0b011
// writes the master's "1 .2 .3" with blanks. In the speaker columns a dash replaces the new
// version of a part that is not in the mask, while the version below it is still shown.
const Row kRows[] = {
    {8, 0b111,
     "New version\nCurrent version\nNew version\nCurrent version\nNew version: 4.0.1\nCurrent "
     "version: 4.0.0\nCountry or region:",
     "MASTER\n1.3.0\n1.2.3\n2.1.0\n2.0.9", "SLAVE\n1.3.0\n1.2.2\n2.1.0\n2.0.8"},
    {8, 0b110,
     "New version\nCurrent version\nNew version\nCurrent version\nAlready up to date\nCurrent "
     "version: 4.0.0\nCountry or region:",
     "MASTER\n1.3.0\n1.2.3\n2.1.0\n2.0.9", "SLAVE\n1.3.0\n1.2.2\n2.1.0\n2.0.8"},
    {8, 0b101,
     "New version\nCurrent version\nAlready up to date \nCurrent version\nNew version: "
     "4.0.1\nCurrent version: 4.0.0\nCountry or region:",
     "MASTER\n1.3.0\n1.2.3\n-\n2.0.9", "SLAVE\n1.3.0\n1.2.2\n-\n2.0.8"},
    {8, 0b100,
     "New version\nCurrent version\nAlready up to date\nCurrent version\nAlready up to "
     "date\nCurrent version: 4.0.0\nCountry or region:",
     "MASTER\n1.3.0\n1.2.3\n-\n2.0.9", "SLAVE\n1.3.0\n1.2.2\n-\n2.0.8"},
    {8, 0b011,
     "Already up to date \nCurrent version\nNew version\nCurrent version\nNew version: "
     "4.0.1\nCurrent version: 4.0.0\nCountry or region:",
     "MASTER\n-\n1 .2 .3\n2.1.0\n2.0.9", "SLAVE\n-\n1.2.2\n2.1.0\n2.0.8"},
    {8, 0b010,
     "Already up to date\nCurrent version\nNew version\nCurrent version\nAlready up to "
     "date\nCurrent version: 4.0.0\nCountry or region:",
     "MASTER\n-\n1.2.3\n2.1.0\n2.0.9", "SLAVE\n-\n1.2.2\n2.1.0\n2.0.8"},
    {8, 0b001,
     "Already up to date \nCurrent version\nAlready up to date \nCurrent version\nNew version: "
     "4.0.1\nCurrent version: 4.0.0\nCountry or region:",
     "MASTER\n-\n1.2.3\n-\n2.0.9", "SLAVE\n-\n1.2.2\n-\n2.0.8"},
    {8, 0b000,
     "Already up to date\nCurrent version\nAlready up to date\nCurrent version\nAlready up to "
     "date\nCurrent version: 4.0.0\nCountry or region:",
     "MASTER\n-\n1.2.3\n-\n2.0.9", "SLAVE\n-\n1.2.2\n-\n2.0.8"},
    {15, 0b111,
     "Current version\nPrevious version\nCurrent version\nPrevious version\nCurrent version: "
     "4.0.1\nPrevious version: 4.0.0\nCountry or region:",
     "MASTER\n1.3.0\n1.2.3\n2.1.0\n2.0.9", "SLAVE\n1.3.0\n1.2.2\n2.1.0\n2.0.8"},
    {15, 0b110,
     "Current version\nPrevious version\nCurrent version\nPrevious version\nAlready up to "
     "date\nPrevious  version:4.0.0\nCountry or region:",
     "MASTER\n1.3.0\n1.2.3\n2.1.0\n2.0.9", "SLAVE\n1.3.0\n1.2.2\n2.1.0\n2.0.8"},
    {15, 0b101,
     "Current version\nPrevious version\nAlready up to date \nPrevious version\nCurrent version: "
     "4.0.1\nPrevious version: 4.0.0\nCountry or region:",
     "MASTER\n1.3.0\n1.2.3\n-\n2.0.9", "SLAVE\n1.3.0\n1.2.2\n-\n2.0.8"},
    {15, 0b100,
     "Current version\nPrevious version\nAlready up to date\nPrevious version\nAlready up to "
     "date\nPrevious version: 4.0.0\nCountry or region:",
     "MASTER\n1.3.0\n1.2.3\n-\n2.0.9", "SLAVE\n1.3.0\n1.2.2\n-\n2.0.8"},
    {15, 0b011,
     "Already up to date \nPrevious version\nCurrent version\nPrevious version\nCurrent version: "
     "4.0.1\nPrevious version: 4.0.0\nCountry or region:",
     "MASTER\n-\n1 .2 .3\n2.1.0\n2.0.9", "SLAVE\n-\n1.2.2\n2.1.0\n2.0.8"},
    {15, 0b010,
     "Already up to date\nPrevious version\nCurrent version\nPrevious version\nAlready up to "
     "date\nPrevious version: 4.0.0\nCountry or region:",
     "MASTER\n-\n1.2.3\n2.1.0\n2.0.9", "SLAVE\n-\n1.2.2\n2.1.0\n2.0.8"},
    {15, 0b001,
     "Already up to date \nPrevious version\nAlready up to date \nPrevious version\nCurrent "
     "version: 4.0.1\nPrevious version: 4.0.0\nCountry or region:",
     "MASTER\n-\n1.2.3\n-\n2.0.9", "SLAVE\n-\n1.2.2\n-\n2.0.8"},
    {15, 0b000,
     "Already up to date\nPrevious version\nAlready up to date\nPrevious version\nAlready up to "
     "date\nPrevious version: 4.0.0\nCountry or region:",
     "MASTER\n-\n1.2.3\n-\n2.0.9", "SLAVE\n-\n1.2.2\n-\n2.0.8"},
};

TEST(VersionTable, TextsOfPages8And15ForEveryMask) {
    for (const Row& row : kRows) {
        // The mask is printed in decimal, so a failure for 0b101 reads "mdw 5".
        SCOPED_TRACE(::testing::Message() << "page " << row.page << " mdw " << row.mdw);
        auto table = VersionTable(Fixture(row.page, MaskOf(row.mdw)));
        // Stops the test before the empty optional would be dereferenced below.
        ASSERT_TRUE(table.has_value());
        std::string labels = row.labels;
        // The rows leave out this line because it is the same for all of page 15; page 8 ends at
        // "Country or region:".
        if (row.page == 15) labels += "\nEU, UK and Japan";
        EXPECT_EQ(table->labels, labels);
        EXPECT_EQ(table->master, row.master);
        EXPECT_EQ(table->slave, row.slave);
    }
}

TEST(VersionTable, HighlightedRows) {
    using Lines = std::vector<int>;
    struct Case {
        int page, mdw;
        Lines labels, speakers;
    };
    // Page 8 highlights the same lines with an empty mask as with 0b101, whereas page 15 marks
    // only the updated parts. Wi-Fi has no line in the speaker columns, so 0b001 gives label 4 and
    // no speaker line.
    const Case cases[] = {
        {8, 0b000, {0, 2, 4}, {1, 3}},
        {8, 0b101, {0, 2, 4}, {1, 3}},
        {15, 0b111, {0, 2, 4}, {1, 3}},
        {15, 0b100, {0}, {1}},
        {15, 0b010, {2}, {3}},
        {15, 0b001, {4}, {}},
        {15, 0b000, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "page " << c.page << " mdw " << c.mdw);
        auto table = VersionTable(Fixture(c.page, MaskOf(c.mdw)));
        EXPECT_EQ(table->labelsHighlighted, c.labels);
        EXPECT_EQ(table->speakerHighlighted, c.speakers);
    }
}

// Page 15 must not claim a Wi-Fi version nobody read: it shows what the module's status page
// reported after its reboot, even where that differs from the image it was offered.
TEST(VersionTable, Page15ShowsTheWifiVersionTheModuleReportedAfterItsReboot) {
    VersionTableInputs in = Fixture(15, 0x04);
    // Differs from both the offered 4.0.1 and the earlier 4.0.0, so the text shows which of the
    // three was used.
    in.returnedWifiVersion = {3, 9, 7};
    EXPECT_NE(VersionTable(in)->labels.find("Current version: 3.9.7\nPrevious version: 4.0.0\n"),
              std::string::npos)
        << VersionTable(in)->labels;
    in.currentPage = WizardPage::VersionCompare;  // before the update: still the offer
    EXPECT_NE(VersionTable(in)->labels.find("New version: 4.0.1\n"), std::string::npos);
}

TEST(VersionTable, WifiVersionOfThePickerEntryAndRegionLineOfPage15) {
    // Bit 0x08 counts as a Wi-Fi update just as 0x04 does. It stays set while the picker moves,
    // and the offered version changes from 4.0.3 to 4.0.2, so the version follows the picker and
    // not the bit.
    VersionTableInputs in = Fixture(8, 0x08);
    in.pickerIndex = 2;
    EXPECT_NE(VersionTable(in)->labels.find("New version: 4.0.3\n"), std::string::npos);
    in.pickerIndex = 1;
    EXPECT_NE(VersionTable(in)->labels.find("New version: 4.0.2\n"), std::string::npos);
    in.pickerIndex = 7;  // no such entry: nothing offered
    EXPECT_NE(VersionTable(in)->labels.find("New version: 0.0.0\n"), std::string::npos);

    struct Case {
        int mask;
        std::uint8_t region;
        const char* line;
    };
    // A Wi-Fi bit in the mask decides the line and the region byte is ignored: 0x0C contains 0x04
    // and 0x08, and 0x04 wins. Without one the byte decides: 0, 1 and 2 each have their text, and
    // the unknown 7 gets the same one as 1.
    const Case cases[] = {
        {0x04, 0, "EU, UK and Japan"},
        {0x08, 1, "All regions except EU, UK, Japan and Taiwan"},
        {0x10, 1, "Taiwan only"},
        {0x0C, 2, "EU, UK and Japan"},  // bits tested in the order 0x04, 0x08, 0x10
        {0x01, 0, "All regions except EU, UK, Japan and Taiwan"},
        {0x01, 2, "Taiwan only"},
        {0x01, 1, "EU, UK and Japan"},
        {0x03, 7, "EU, UK and Japan"},
    };
    for (const Case& c : cases) {
        VersionTableInputs done = Fixture(15, c.mask);
        done.speakerWifiVersion[3] = c.region;
        const std::string labels = VersionTable(done)->labels;
        // Takes what follows the last line break, which is the region line. The byte is cast to
        // int because a uint8_t would be printed as a character.
        EXPECT_EQ(labels.substr(labels.rfind('\n') + 1), c.line) << c.mask << " " << int(c.region);
    }
}

TEST(VersionTable, NeverReportedVersionsAndOtherPages) {
    // Nothing is filled in but the page: the new versions show as dashes and the current ones as
    // 0.0.0.
    VersionTableInputs in;
    in.currentPage = WizardPage::VersionCompare;
    EXPECT_EQ(VersionTable(in)->master, "MASTER\n-\n0.0.0\n-\n0.0.0");
    // Includes the neighbours 7, 9 and 14 of the two pages with a table, so a page test that is
    // off by one is noticed.
    for (int page : {0, 7, 9, 14, 20}) {
        in.currentPage = PageNumbered(page);
        EXPECT_FALSE(VersionTable(in).has_value());
    }
    // Bytes are written as plain unsigned decimals without padding: 255 stays 255 and 0 is not
    // left out.
    EXPECT_EQ(VersionText({255, 0, 10}), "255.0.10");
}

// Heights are in twips, twentieths of a point, so 280 is 14 points. The second argument is the
// line, counted from 0.
TEST(VersionTable, LineHeights) {
    EXPECT_EQ(VersionLineTwips(VersionColumn::Names, 0, WizardPage::VersionCompare), 280);
    EXPECT_EQ(VersionLineTwips(VersionColumn::Names, 2, WizardPage::VersionCompare), 1200);
    EXPECT_EQ(VersionLineTwips(VersionColumn::Names, 5, WizardPage::VersionCompare), 1360);
    EXPECT_EQ(VersionLineTwips(VersionColumn::Labels, 0, WizardPage::VersionCompare), 860);
    EXPECT_EQ(VersionLineTwips(VersionColumn::Labels, 3, WizardPage::VersionCompare), 600);
    EXPECT_EQ(VersionLineTwips(VersionColumn::Labels, 4, WizardPage::VersionCompare), 760);
    EXPECT_EQ(VersionLineTwips(VersionColumn::Labels, 7, WizardPage::VersionCompare), 580);
    EXPECT_EQ(VersionLineTwips(VersionColumn::Labels, 7, WizardPage::UpgradeOver), 300);
    EXPECT_EQ(VersionLineTwips(VersionColumn::Speaker, 0, WizardPage::VersionCompare), 320);
    EXPECT_EQ(VersionLineTwips(VersionColumn::Speaker, 1, WizardPage::VersionCompare), 540);
    EXPECT_EQ(VersionLineTwips(VersionColumn::Speaker, 4, WizardPage::VersionCompare), 600);
}

}  // namespace
}  // namespace tarn
