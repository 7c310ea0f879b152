// The status list, step strip and version table as the window shows them: colours, bold and
// underline per character, exact line heights, indents and check marks.
#include <QLabel>
#include <QTextBlock>

#include "tests/ui/ui_fixture.h"
#include "ui/rich_text_box.h"
#include "ui/status_panel.h"

namespace tarn {
namespace {

// Checks the text formats that the status list, step strip and version table hold after a preview
// page is shown. Each test builds its own WindowFixture, calls ShowPreviewPage with a page and a
// mask, then reads colours, weights, line heights and indents back from the RichTextBox found by
// control id. Heights are written in twips and divided by 15 to get pixels, which holds at 96 dpi.
// StatusFormats runs on both layouts, while the VersionTable tests each fix one.
const QColor kBlue(0, 120, 215);
const QColor kGray(120, 120, 120);

// A format without a foreground yields Qt's default brush, whose colour is black, so a line that
// was never coloured also compares equal to Qt::black.
QColor LineColour(RichTextBox* box, int line) {
    return box->LineFormat(line).foreground().color();
}

double LineHeight(RichTextBox* box, int line) {
    return box->ExactLineHeightOf(line);
}

struct StatusCase {
    int page;
    int mask;
    VerificationFlags flags;
    std::string currentText;  // the text of line `current`
    int current;
    int marks;
    int indented;
};

// The parameter picks the layout: false is the 1920-pixel screen, true the 2560-pixel one, where
// the expected sizes grow by 1.5.
class StatusFormats : public ::testing::TestWithParam<bool> {};

TEST_P(StatusFormats, ColoursHeightsIndentsAndMarksPerFamily) {
    const bool large = GetParam();
    const double px = large ? 1.5 : 1.0;  // at 96 dpi: 750 twips are 50 pixels
    WindowFixture f(large);
    auto* list = f.Find<RichTextBox>(C::StatusList);
    ASSERT_NE(list, nullptr);
    // The pixel figures below rest on 15 twips to a pixel, so another resolution stops the test
    // here instead of failing on every height.
    ASSERT_EQ(list->Dpi(), 96);
    const StatusCase cases[] = {
        {9, 0x07, {}, "Downloading firmware", 0, 0, 0},
        {10, 0x07, {}, "Updating Wi-Fi firmware ", 1, 1, 1},
        {11, 0x07, {}, "Rebooting speaker", 2, 2, 2},
        {12, 0x07, {1, 1, 1, 1, 1}, "Verifying MCU and DSP ", 3, 3, 3},
        {12, 0x07, {0, 1, 0, 1, 1}, "Unable to verify,restarting update ", 3, 3, 3},
        {14, 0x07, {}, "Slave speaker updated", 4, 5, 5},
        {9, 0x03, {}, "Downloading firmware", 0, 0, 0},
        {10, 0x03, {}, "Updating master speaker ", 3, 3, 3},
        {13, 0x03, {0, 1, 1, 1, 0}, "Unable to verify,restarting update ", 4, 4, 4},
        {9, 0x08, {}, "Downloading firmware", 0, 0, 0},
        {11, 0x08, {}, "Rebooting speaker", 2, 2, 2},
        {12, 0x08, {}, "Slave speaker already up to date", 4, 5, 5},
    };
    for (const StatusCase& c : cases) {
        f.subsystems.flags = c.flags;
        ShowPreviewPage(*f.session, PageNumbered(c.page), c.mask);
        const std::string where =
            "page " + std::to_string(c.page) + " mask " + std::to_string(c.mask);
        ASSERT_EQ(list->LineCount(), 5) << where;
        EXPECT_EQ(list->document()->findBlockByNumber(c.current).text().toStdString(),
                  c.currentText)
            << where;
        for (int line = 0; line < 5; ++line) {
            EXPECT_EQ(LineColour(list, line), line <= c.current ? kBlue : kGray)
                << where << " line " << line;
            // Only the large layout has this exception: on page 9 with a mask other than 0x07 the
            // first line is 800 * 1.5 / 15 = 80 pixels high, against 75 for the others.
            const bool tall = large && line == 0 && c.page == 9 && c.mask != 0x07;
            EXPECT_DOUBLE_EQ(LineHeight(list, line), (tall ? 800 : 750) * px / 15.0)
                << where << " line " << line;
            EXPECT_EQ(list->BlockFormat(line).lineHeightType(), QTextBlockFormat::FixedHeight);
            // 340 twips give about 22.67 pixels on the normal layout and 510 / 15 = 34 on the
            // large one. Lines from `indented` onwards must have no margin at all.
            const double indent = line < c.indented ? static_cast<int>(340 * px) / 15.0 : 0.0;
            EXPECT_DOUBLE_EQ(list->BlockFormat(line).leftMargin(), indent)
                << where << " line " << line;
        }
        for (int mark = 0; mark < c.marks; ++mark) {
            EXPECT_TRUE(f.window().checkMarks[mark]->isVisible()) << where << " " << mark;
        }
        // The page 9 rows expect zero marks, so the loop above checks nothing for them; this
        // confirms that the first mark is hidden.
        if (c.page == 9) {
            EXPECT_FALSE(f.window().checkMarks[0]->isVisible()) << where;
        }
    }
    // The speakers-only family hides the bar on pages 10 and 11.
    ShowPreviewPage(*f.session, WizardPage::WifiUpgrade, 0x01);
    EXPECT_FALSE(f.Find(C::ProgressBar)->isVisible());
    EXPECT_FALSE(f.Find(C::PercentText)->isVisible());
}

TEST_P(StatusFormats, StepStripHighlightsTheStep) {
    WindowFixture f(GetParam());
    auto* strip = f.Find<RichTextBox>(C::StepStrip);
    EXPECT_EQ(strip->Text(), "1   2   3   4   5   6");
    // The mask drops the vertical alignment bits, leaving just the horizontal part to compare.
    EXPECT_EQ(strip->BlockFormat(0).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // `digit` counts from zero, so page 8 with 3 highlights the "4" and page 2 with 0 highlights
    // the "1".
    const struct { int page, digit; } cases[] = {{2, 0}, {3, 1}, {8, 3}, {9, 4}, {13, 4}, {15, 5}};
    for (const auto& c : cases) {
        ShowPreviewPage(*f.session, PageNumbered(c.page), 0x07);
        for (int i = 0; i < 6; ++i) {
            // Each digit is followed by three spaces, which puts digit i at character 4 * i: the
            // "4" is character 12.
            const QTextCharFormat format = strip->CharFormat(4 * i);
            const bool on = i == c.digit;
            EXPECT_EQ(format.foreground().color(), on ? kBlue : kGray) << c.page << " " << i;
            EXPECT_EQ(format.fontWeight(), on ? QFont::Bold : QFont::Normal) << c.page;
            EXPECT_EQ(format.fontUnderline(), on) << c.page << " " << i;
        }
    }
}

TEST_P(StatusFormats, PanelTextIsTransparentAndInert) {
    WindowFixture f(GetParam());
    for (ControlId id : {C::StepStrip, C::NamesColumn, C::LabelsColumn, C::MasterColumn,
                         C::SlaveColumn, C::StatusList, C::UpdateNote}) {
        auto* box = f.Find<RichTextBox>(id);
        ASSERT_NE(box, nullptr) << id;
        EXPECT_TRUE(box->testAttribute(Qt::WA_TransparentForMouseEvents)) << id;
        EXPECT_EQ(box->textInteractionFlags(), Qt::NoTextInteraction) << id;
        EXPECT_FALSE(box->viewport()->autoFillBackground()) << id;
    }
    // The note's two lines differ in height: 36 and about 18.67 pixels on the normal layout, 54
    // and 28 on the large one.
    auto* note = f.Find<RichTextBox>(C::UpdateNote);
    const double px = GetParam() ? 1.5 : 1.0;
    EXPECT_DOUBLE_EQ(LineHeight(note, 0), 540 * px / 15.0);
    EXPECT_DOUBLE_EQ(LineHeight(note, 1), 280 * px / 15.0);
}

// Runs each StatusFormats test twice and ends its name in "normal" or "large", so a failure tells
// which layout broke.
INSTANTIATE_TEST_SUITE_P(BothLayouts, StatusFormats, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return caseInfo.param ? "large" : "normal"; });

TEST(VersionTable, TextsHighlightsAndSpacing) {
    WindowFixture f(false);
    f.wizard().UpdateSpeakerTitle();
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x02);
    auto* labels = f.Find<RichTextBox>(C::LabelsColumn);
    auto* master = f.Find<RichTextBox>(C::MasterColumn);
    auto* slave = f.Find<RichTextBox>(C::SlaveColumn);
    auto* names = f.Find<RichTextBox>(C::NamesColumn);
    EXPECT_EQ(names->Text(), "Living room\nMCU\nDSP\nWi-Fi");
    EXPECT_EQ(labels->Text(),
              "Already up to date\nCurrent version\nNew version\nCurrent version\nAlready up to "
              "date\nCurrent version: 2.0.9\nCountry or region:");
    EXPECT_EQ(master->Text(), "MASTER\n-\n1.2.0\n1.3.2\n1.2.7");
    EXPECT_EQ(slave->Text(), "SLAVE\n-\n1.2.0\n1.3.2\n1.2.7");
    // Page 8 always highlights the same rows, whatever the mask.
    for (int line = 0; line < 7; ++line) {
        const bool on = line == 0 || line == 2 || line == 4;
        EXPECT_EQ(LineColour(labels, line), on ? kBlue : QColor(Qt::black)) << line;
        EXPECT_EQ(labels->LineFormat(line).fontWeight(), on ? QFont::Bold : QFont::Normal);
    }
    for (int line = 0; line < 5; ++line) {
        const bool on = line == 1 || line == 3;
        EXPECT_EQ(LineColour(master, line), on ? kBlue : QColor(Qt::black)) << line;
        EXPECT_EQ(LineColour(slave, line), on ? kBlue : QColor(Qt::black)) << line;
    }
    EXPECT_DOUBLE_EQ(labels->LineFormat(0).fontPointSize(), 11.0);  // 220 twips
    // Exact heights in twips, one per line of the column; 1200, for example, is 80 pixels. The two
    // arrays below work the same way, and the normal layout needs no extra factor.
    const double names_[] = {280, 540, 1200, 1360};
    for (int line = 0; line < 4; ++line)
        EXPECT_DOUBLE_EQ(LineHeight(names, line), names_[line] / 15.0) << line;
    const double labels_[] = {860, 600, 600, 600, 760, 580, 580};
    for (int line = 0; line < 7; ++line)
        EXPECT_DOUBLE_EQ(LineHeight(labels, line), labels_[line] / 15.0) << line;
    const double speaker_[] = {320, 540, 600, 600, 600};
    for (int line = 0; line < 5; ++line)
        EXPECT_DOUBLE_EQ(LineHeight(master, line), speaker_[line] / 15.0) << line;

    // Page 15 after a DSP-only update: only the DSP rows, and the region line at 300 twips.
    ShowPreviewPage(*f.session, WizardPage::UpgradeOver, 0x02);
    // Page 15 has one label line more than page 8: the region's name at index 7, which is 300 / 15
    // = 20 pixels high.
    EXPECT_EQ(labels->LineCount(), 8);
    EXPECT_EQ(labels->document()->findBlockByNumber(7).text().toStdString(), "EU, UK and Japan");
    for (int line = 0; line < 8; ++line)
        EXPECT_EQ(LineColour(labels, line), line == 2 ? kBlue : QColor(Qt::black)) << line;
    EXPECT_EQ(LineColour(master, 3), kBlue);
    EXPECT_EQ(LineColour(master, 1), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(LineHeight(labels, 7), 300 / 15.0);
}

TEST(VersionTable, WifiOnlyFollowsThePicker) {
    WindowFixture f(true);
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x10);
    auto* labels = f.Find<RichTextBox>(C::LabelsColumn);
    EXPECT_EQ(labels->document()->findBlockByNumber(0).text().toStdString(), "Already up to date ");
    // The index is stored first and the page shown again afterwards, and only then is the text
    // read. `labels` still points to the same box, so it needs no second lookup.
    f.wizard().pickerIndex.store(1);
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x10);
    EXPECT_EQ(labels->document()->findBlockByNumber(4).text().toStdString(), "New version: 2.1.3");
    // A point is 20 twips, and 330 is the normal layout's 220 times 1.5.
    EXPECT_DOUBLE_EQ(labels->LineFormat(0).fontPointSize(), 16.5);  // 330 twips on large
}

}  // namespace
}  // namespace tarn
