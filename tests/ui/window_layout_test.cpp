// Every control's place on every page, on both layouts, against the rectangles of the design
// canvas; the texts and labels each page shows.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include "tests/ui/ui_fixture.h"
#include "ui/drop_down_list.h"
#include "wizard/page_content.h"

namespace tarn {
namespace {

// Checks the window page by page against a table of expected rectangles. Walk() supplies the pages
// in order, and the parameterized layout test shows each one in the same window, looks its
// controls up by object name and compares their geometry and visibility, once per layout. Since
// that window lives through the whole walk, a case also tests what earlier pages left behind, so
// the order of the table matters. The tests after it check a single picture's exact pixels, the
// wording of labels and buttons, and the two pickers.
enum class Kind { Rect, Percent, Corner, Combo, Column, Row };

// A control by its id, or by its own object name for the two top-panel symbols, which share
// the fifth check mark's id.
struct Control {
    // Implicit on purpose, like the constructor below: the braces in Walk() can then mix ids and
    // object names in one list. The id becomes its decimal number as text, because the layout test
    // looks every control up by a string.
    Control(ControlId id) : name(std::to_string(ControlNumber(id))) {}
    Control(const char* objectName) : name(objectName) {}
    std::string name;
};

// Lets a failed assertion print the control by the name it was looked up with.
std::ostream& operator<<(std::ostream& out, const Control& control) {
    return out << control.name;
}

// One expected position, in canvas units unless the kind is Percent. How much of the rectangle is
// compared depends on the kind. Corner, Column and Row entries repeat one point for both corners,
// as in {350, 95, 350, 95}, since their right and bottom edges are not read.
struct Place {
    Control control;
    Box normal;
    // Because x1 decides, a large rectangle that starts at x 0 cannot be written here; it would be
    // taken as "same as normal".
    Box large;  // same as normal where x1 is 0
    Kind kind = Kind::Rect;
};

// One stop of the walk. The same page may appear more than once, with another mask (page 8) or
// after another page (page 11).
struct PageCase {
    int page;
    int mask;
    // May be empty, as for page 14, where only visibility is checked.
    std::vector<Place> places;
    // Neither this list nor `hidden` is complete: a control named in neither is not checked for
    // visibility on that page.
    std::vector<Control> visible;
    std::vector<Control> hidden;
};

// All zero, so its x1 of 0 selects the normal rectangle for the large layout too.
const Box kSame{};

// Keep the order when adding cases. Page 6 must come before page 7: once page 7 has been shown,
// the search animation keeps x 350 on a later page 6, as window_flow_test.cpp checks, and the 260
// expected here would fail. The second page 11 must likewise follow page 20, which moves the
// "Important" heading from y 418 to 271. Page 8 stands twice because a mask of 0 gives it other
// positions and buttons than 0x07.
std::vector<PageCase> Walk() {
    return {
        {0,
         0,
         {{C::GuidePicture, {350, 95, 350, 95}, kSame, Kind::Corner},
          {C::LanguagePicker, {358, 347, 656, 374}, kSame, Kind::Combo},
          {C::SaveAsDefault, {350, 382, 490, 420}, {350, 384, 485, 422}},
          {C::NextButton, {852, 513, 1006, 546}, kSame},
          {C::CloseButton, {95, 1, 100, 6}, kSame, Kind::Percent},
          {C::WindowTitle, {65, 7, 500, 33}, kSame},
          {C::LogoPicture, {11, 8, 11, 8}, kSame, Kind::Corner}},
         {C::GuidePicture, C::LanguagePicker, C::SaveAsDefault, C::NextButton, C::CloseButton,
          C::WindowTitle, C::LogoPicture},
         {C::BackButton, C::UpdateButton, C::LinkButton, C::ProgressBar, C::RegionPicker,
          C::StepStrip}},
        {1,
         0,
         {{C::NextButton, {852, 513, 1006, 546}, kSame},
          {C::BackButton, {694, 513, 848, 546}, kSame},
          {C::GuideHeading1, {351, 90, 1000, 140}, {350, 90, 1000, 140}},
          {C::GuidePicture, {350, 172, 350, 172}, kSame, Kind::Corner},
          {C::StepStrip, {832, 474, 1006, 490}, kSame}},
         {C::NextButton, C::BackButton, C::CloseButton, C::GuideHeading1, C::WindowTitle,
          C::StepStrip},
         {C::LanguagePicker, C::SaveAsDefault, C::GuideHeading2}},
        {2,
         0,
         {{C::GuideHeading2, {259, 90, 1000, 140}, kSame},
          {C::GuidePicture, {260, 172, 260, 172}, kSame, Kind::Corner}},
         {C::GuideHeading2, C::NextButton, C::BackButton},
         {C::GuideHeading1}},
        {3,
         0,
         {{C::GuideHeading3, {350, 90, 1000, 140}, {348, 90, 1000, 140}},
          {C::GuidePicture, {350, 172, 350, 172}, kSame, Kind::Corner}},
         {C::GuideHeading3},
         {C::GuideHeading2}},
        {4,
         0,
         {{C::GuideHeading4, {350, 90, 1000, 160}, kSame}},
         {C::GuideHeading4},
         {C::GuideHeading3}},
        {5,
         0,
         {{C::GuideHeading5, {350, 90, 1000, 140}, {348, 88, 1000, 140}}},
         {C::GuideHeading5},
         {C::GuideHeading4}},
        {6,
         0,
         {{C::GuidePicture, {260, 327, 260, 327}, kSame, Kind::Corner},
          {C::SearchAnimation, {260, 175, 800, 185}, kSame},
          {C::SearchText, {260, 183, 800, 300}, kSame},
          {C::NetworkHint, {260, 270, 800, 350}, kSame}},
         {C::GuidePicture, C::SearchAnimation, C::SearchText, C::NetworkHint, C::BackButton,
          C::CloseButton},
         {C::NextButton}},
        {7,
         0,
         {{C::SearchAnimation, {350, 175, 800, 185}, kSame},
          {C::CheckText, {350, 183, 800, 300}, kSame}},
         {C::SearchAnimation, C::CheckText, C::CloseButton},
         {C::NextButton, C::BackButton, C::GuidePicture}},
        {8,
         0x07,
         {{C::ResultHeading, {260, 39, 600, 80}, kSame},
          {C::HeadRow, {260, 87, 760, 117}, kSame},
          {C::RegionPicker, {381, 407, 705, 438}, kSame, Kind::Combo},
          {C::NextButton, {810, 513, 1006, 546}, kSame},
          {C::UpdateButton, {606, 458, 760, 490}, kSame},
          {C::LinkButton, {705, 410, 730, 435}, {710, 412, 730, 430}},
          {C::NamesColumn, {302, 95, 800, 400}, kSame},
          {C::LabelsColumn, {379, 93, 800, 400}, kSame},
          {C::MasterColumn, {568, 93, 800, 400}, kSame},
          {C::SlaveColumn, {668, 93, 800, 400}, kSame}},
         {C::ResultHeading, C::RegionPicker, C::NextButton, C::UpdateButton, C::LinkButton,
          C::CloseButton, C::NamesColumn, C::LabelsColumn, C::MasterColumn, C::SlaveColumn},
         {C::BackButton, C::SearchAnimation}},
        {8,
         0,
         {{C::NextButton, {852, 513, 1006, 546}, kSame},
          {C::BackButton, {650, 513, 848, 546}, kSame},
          {C::ResultHeading, {259, 64, 600, 100}, kSame},
          {C::HeadRow, {260, 117, 758, 147}, kSame},
          {C::RegionPicker, {380, 436, 705, 460}, kSame, Kind::Combo},
          {C::LinkButton, {705, 440, 730, 460}, {710, 440, 730, 460}},
          {C::NamesColumn, {302, 125, 800, 500}, kSame},
          {C::LabelsColumn, {378, 123, 800, 500}, kSame},
          {C::MasterColumn, {567, 123, 800, 500}, kSame},
          {C::SlaveColumn, {667, 123, 800, 500}, kSame}},
         {C::NextButton, C::BackButton, C::RegionPicker, C::LinkButton},
         {C::UpdateButton}},
        {9,
         0x07,
         {{C::ProgressBar, {348, 194, 687, 199}, kSame},
          {C::PercentText, {694, 188, 880, 215}, kSame},
          {C::UpdateTitle, {347, 89, 850, 135}, kSame},
          {C::TopPanelNote, {349, 129, 950, 155}, kSame},
          {C::ImportantHeading, {350, 418, 800, 500}, kSame},
          {C::StatusList, {347, 141, 600, 400}, kSame},
          {C::UpdateNote, {348, 420, 800, 500}, {348, 425, 800, 500}},
          {"topPanelIcon0", {680, 123, 680, 123}, {670, 123, 670, 123}, Kind::Row},
          {"topPanelIcon1", {745, 123, 745, 123}, {740, 123, 740, 123}, Kind::Row}},
         {C::ProgressBar, C::PercentText, C::UpdateTitle, C::TopPanelNote, C::ImportantHeading,
          C::StatusList, C::UpdateNote, "topPanelIcon0", "topPanelIcon1", C::StepStrip},
         {C::NextButton, C::BackButton, C::CloseButton, C::UpdateButton, C::LinkButton,
          C::RegionPicker, C::NamesColumn, CheckMarkId(0)}},
        {10,
         0x07,
         {{C::ProgressBar, {348, 245, 687, 250}, kSame},
          {C::PercentText, {694, 238, 880, 265}, kSame}},
         {C::ProgressBar, C::PercentText, C::StatusList, CheckMarkId(0)},
         {CheckMarkId(1)}},
        {11,
         0x07,
         {{C::ProgressBar, {348, 293, 687, 298}, kSame},
          {C::PercentText, {694, 288, 880, 325}, kSame}},
         {CheckMarkId(0), CheckMarkId(1)},
         {CheckMarkId(2)}},
        {12,
         0x07,
         {{C::ProgressBar, {348, 344, 687, 349}, kSame},
          {C::PercentText, {694, 338, 880, 375}, kSame}},
         {CheckMarkId(2)},
         {CheckMarkId(3)}},
        {13,
         0x07,
         {{C::ProgressBar, {348, 395, 687, 400}, kSame},
          {C::PercentText, {694, 388, 880, 425}, kSame},
          {CheckMarkId(0), {350, 171, 350, 171}, kSame, Kind::Column},
          {CheckMarkId(3), {350, 321, 350, 321}, kSame, Kind::Column}},
         {CheckMarkId(3), C::PercentText},
         {CheckMarkId(4)}},
        {14, 0x07, {}, {CheckMarkId(4), C::StatusList}, {C::ProgressBar, C::PercentText}},
        {15,
         0x07,
         {{C::NextButton, {852, 512, 1006, 545}, kSame},
          {C::BackButton, {650, 512, 848, 545}, kSame},
          {C::ResultHeading, {258, 64, 600, 110}, kSame},
          {C::HeadRow, {260, 117, 758, 147}, kSame},
          {C::NamesColumn, {302, 125, 800, 430}, kSame},
          {C::LabelsColumn, {378, 123, 800, 460}, kSame},
          {C::MasterColumn, {567, 123, 800, 430}, kSame},
          {C::SlaveColumn, {667, 123, 800, 430}, kSame}},
         {C::NextButton, C::BackButton, C::CloseButton, C::ResultHeading, C::LabelsColumn},
         {CheckMarkId(0), CheckMarkId(4), C::StatusList, C::RegionPicker, C::UpdateButton}},
        {20,
         0x07,
         {{C::ProgressBar, {348, 200, 687, 205}, {348, 201, 687, 205}},
          {C::ImportantHeading, {350, 271, 800, 400}, {350, 272, 800, 400}},
          {C::SweepNote, {350, 293, 800, 500}, {350, 290, 800, 500}},
          {C::SweepCounter, {350, 212, 800, 265}, kSame},
          {C::SweepHeading, {350, 164, 800, 200}, kSame}},
         {C::ProgressBar, C::ImportantHeading, C::SweepNote, C::SweepCounter, C::SweepHeading},
         {C::NextButton, C::CloseButton, C::PercentText, C::StepStrip}},
        // The end of the sweep puts "Important" back under the status list.
        {11,
         0x07,
         {{C::ImportantHeading, {350, 418, 800, 500}, kSame},
          {C::ProgressBar, {348, 293, 687, 298}, kSame}},
         {C::ImportantHeading, C::PercentText, C::UpdateTitle, C::TopPanelNote, C::StatusList,
          C::UpdateNote, "topPanelIcon0"},
         {C::SweepCounter, C::SweepHeading, C::SweepNote}},
    };
}

// The parameter is true for the large layout and false for the normal one.
class WindowLayout : public ::testing::TestWithParam<bool> {};

TEST_P(WindowLayout, EveryControlStandsWhereItsPageSays) {
    const bool large = GetParam();
    WindowFixture f(large);
    // The outer size is the client area plus a border of one pixel on each side: 1024 + 2 = 1026
    // and 560 + 2 = 562. The large client area is 1.5 times the normal one, 1536 by 840, which is
    // why the client's geometry starts at (1, 1) in both.
    EXPECT_EQ(f.window().width(), large ? 1538 : 1026);
    EXPECT_EQ(f.window().height(), large ? 842 : 562);
    EXPECT_EQ(f.window().client()->geometry(), QRect(1, 1, large ? 1536 : 1024, large ? 840 : 560));
    for (const PageCase& c : Walk()) {
        ShowPreviewPage(*f.session, PageNumbered(c.page), c.mask);
        // Goes into every position and visibility message, since pages and controls recur in the
        // walk and the control's name alone would not tell which case failed.
        const std::string where = "page " + std::to_string(c.page) + " mask " +
                                  std::to_string(c.mask) + (large ? " large" : " normal");
        for (const Place& p : c.places) {
            QWidget* w = f.Find(p.control.name.c_str());
            // Fatal, because the pointer is used right below: an unknown name ends the whole walk
            // for this layout, while a wrong position is reported and the walk goes on.
            ASSERT_NE(w, nullptr) << p.control;
            // In the large layout, "topPanelIcon0" on page 9 takes its own x of 670 instead of
            // 680, while the progress bar, given kSame, falls back to its normal rectangle. Either
            // way the numbers are canvas units, and Mapped() turns them into the pixels of the
            // layout under test.
            const Box canvas = large && p.large.x1 != 0 ? p.large : p.normal;
            // A Percent entry holds percentages instead of canvas units; the close button's {95,
            // 1, 100, 6} is the one such entry.
            const QRect expected =
                f.Mapped(canvas, p.kind == Kind::Percent ? RectMode::Percent : RectMode::Canvas);
            switch (p.kind) {
                case Kind::Rect:
                case Kind::Percent:
                    EXPECT_EQ(w->geometry(), expected) << p.control << " on " << where;
                    break;
                // The check marks keep their column and the note's symbols their row; the
                // other coordinate follows the text they stand beside.
                case Kind::Column:
                    EXPECT_EQ(w->x(), expected.x()) << p.control << " on " << where;
                    break;
                case Kind::Row:
                    EXPECT_EQ(w->y(), expected.y()) << p.control << " on " << where;
                    break;
                // A picture is placed by its top left corner and takes its size from its pixmap,
                // so the table needs no size for it. The cast is not checked at run time: use this
                // kind for QLabel controls only.
                case Kind::Corner: {
                    auto* picture = static_cast<QLabel*>(w);
                    EXPECT_EQ(w->pos(), expected.topLeft()) << p.control << " on " << where;
                    EXPECT_EQ(w->size(), picture->pixmap().size()) << p.control;
                    break;
                }
                // The picker's placed rectangle is compared in full, but of the widget itself only
                // the position and the width, so a difference in its height goes unreported here.
                // The cast is unchecked, so this kind is for DropDownList controls only.
                case Kind::Combo: {
                    auto* combo = static_cast<DropDownList*>(w);
                    EXPECT_EQ(combo->placedRect(), expected) << p.control << " on " << where;
                    EXPECT_EQ(combo->pos(), expected.topLeft()) << p.control;
                    EXPECT_EQ(combo->width(), expected.width()) << p.control;
                    break;
                }
            }
        }
        for (const Control& control : c.visible) {
            QWidget* w = f.Find(control.name.c_str());
            // Qt counts a widget as visible only when its ancestors are shown too; being covered
            // by another widget does not make it invisible.
            EXPECT_TRUE(w && w->isVisible()) << control << " on " << where;
        }
        for (const Control& control : c.hidden) {
            QWidget* w = f.Find(control.name.c_str());
            // The null test matters most here: a misspelled or removed control must fail, not pass
            // as hidden.
            EXPECT_TRUE(w && !w->isVisible()) << control << " on " << where;
        }
    }
}

// Uses literal pixels instead of Mapped(), so an error in the mapping itself would show here.
TEST_P(WindowLayout, FirstGuidePictureCoversItsPixels) {
    const bool large = GetParam();
    WindowFixture f(large);
    ShowPreviewPage(*f.session, WizardPage::Guide0, 0);
    const QRect picture = f.Find(C::GuidePicture)->geometry();
    if (large) {
        // Built from two corner points, both inside the rectangle: the width is 998 - 525 + 1 =
        // 474 and the height 498 - 142 + 1 = 357. That is 1.5 times the normal 316 by 238, and the
        // corner (350, 95) becomes (525, 142), with 142.5 cut to a whole pixel.
        EXPECT_EQ(picture, QRect(QPoint(525, 142), QPoint(998, 498)));
    } else {
        // This constructor takes x, y, width and height, not a second corner.
        EXPECT_EQ(picture, QRect(350, 95, 316, 238));
    }
}

// The lambda names the two runs, so they are listed as "normal" and "large" instead of by index.
// GoogleTest needs these names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(BothLayouts, WindowLayout, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return caseInfo.param ? "large" : "normal"; });

// All pages are shown in one window, so each text is also checked to replace what an earlier page
// had set. Comparisons are exact, down to double and trailing spaces.
TEST(WindowTexts, LabelsAndButtonsPerPage) {
    WindowFixture f(false);
    auto button = [&](ControlId id) { return f.Find<QAbstractButton>(id)->text().toStdString(); };
    // The title the desktop sees, distinct from the label drawn inside the window.
    // window_close_test.cpp looks for the tool's window by this same text, so the two must change
    // together.
    EXPECT_EQ(f.window().windowTitle().toStdString(), "Tarn");
    EXPECT_EQ(f.LabelText(C::WindowTitle), "Firmware Update Tool");

    ShowPreviewPage(*f.session, WizardPage::Guide1, 0);
    EXPECT_EQ(f.LabelText(C::GuideHeading1), "Connect slave and master speakers");
    EXPECT_EQ(button(C::NextButton), "Next");
    EXPECT_EQ(button(C::BackButton), "Back");
    ShowPreviewPage(*f.session, WizardPage::Guide4, 0);
    EXPECT_EQ(f.LabelText(C::GuideHeading4),
              "1. Switch to Wi-Fi source\n2. Make sure Wi-Fi indicator is solid white");
    ShowPreviewPage(*f.session, WizardPage::Guide6, 0);
    EXPECT_EQ(f.LabelText(C::SearchText), "Searching speaker...");
    EXPECT_EQ(f.LabelText(C::NetworkHint),
              "1. Make sure computer and speaker are in the same network\n2. Turn on  network "
              "discovery and file sharing for all networks");
    ShowPreviewPage(*f.session, WizardPage::ReadJson, 0);
    EXPECT_EQ(f.LabelText(C::CheckText), "Checking firmware...");

    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x01);
    EXPECT_EQ(f.LabelText(C::ResultHeading), "New updates found");
    // The two navigation buttons change roles with the mask. With an update to install, Next
    // offers another speaker; with a mask of 0, Next reads "Finish" and Back takes over "Update
    // another speaker".
    EXPECT_EQ(button(C::NextButton), "Update another speaker");
    EXPECT_EQ(button(C::UpdateButton), "Update");
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0);
    EXPECT_EQ(f.LabelText(C::ResultHeading), "Already up to date");
    EXPECT_EQ(button(C::NextButton), "Finish");
    EXPECT_EQ(button(C::BackButton), "Update another speaker");

    ShowPreviewPage(*f.session, WizardPage::Download, 0x07);
    EXPECT_EQ(f.LabelText(C::PercentText), "0%");
    EXPECT_EQ(f.LabelText(C::UpdateTitle), "Updating \"Living room\" ");
    EXPECT_EQ(f.LabelText(C::ImportantHeading), "Important");
    EXPECT_EQ(f.LabelText(C::TopPanelNote),
              "During this process, the top panel will alternate between          and   ");
    ShowPreviewPage(*f.session, WizardPage::UpgradeOver, 0x07);
    EXPECT_EQ(f.LabelText(C::ResultHeading), "Update completed!");
    EXPECT_EQ(button(C::NextButton), "Finish");
    ShowPreviewPage(*f.session, WizardPage::IpSearch, 0x07);
    EXPECT_EQ(f.LabelText(C::SweepHeading), "Attempting to recover speakers");
    EXPECT_EQ(f.LabelText(C::SweepCounter), "Scanning IP: 0 of 255");
    EXPECT_EQ(f.LabelText(C::SweepNote),
              "Do not disconnect your speaker during update!\nThis process may take up to 5 "
              "minutes");
    // This label read "0%" on the Download page earlier in this test; here its text must be gone,
    // not just hidden.
    EXPECT_EQ(f.LabelText(C::PercentText), "");
    // Changes the counter without showing the page again; the label is read only after Settle().
    f.session->view.SetSweepCounter(SweepCounterText(128));
    Settle();
    EXPECT_EQ(f.LabelText(C::SweepCounter), "Scanning IP: 128 of 256");
}

// The index must be stored before the page is shown, since showing it is what selects the entry.
// Counting down from 2 makes every step a real change, so entry 0 cannot pass merely by being the
// first in the list.
TEST(WindowTexts, RegionPickerShowsTheEntryChosenForTheSpeaker) {
    WindowFixture f(false);
    auto* region = f.Find<DropDownList>(C::RegionPicker);
    for (int entry : {2, 1, 0}) {
        f.wizard().pickerIndex.store(entry);
        // Entry 0 is shown with a mask of 0, so the choice is checked on both variants of the
        // page.
        ShowPreviewPage(*f.session, WizardPage::VersionCompare, entry == 0 ? 0 : 0x07);
        EXPECT_EQ(region->currentIndex(), entry);
    }
}

// The second fixture argument picks the language: 3 gives the Spanish entry here, and 9 in the
// next test lies outside the list.
TEST(WindowTexts, LargeTopPanelNoteAndPickers) {
    WindowFixture f(true, 3);
    ShowPreviewPage(*f.session, WizardPage::Download, 0x01);
    // Not the normal layout's text: the gap before "and" is wider and no space follows the comma.
    EXPECT_EQ(f.LabelText(C::TopPanelNote),
              "During this process,the top panel will alternate between              and   ");
    auto* language = f.Find<QComboBox>(C::LanguagePicker);
    EXPECT_FALSE(language->isEnabled());
    // The four leading spaces belong to the entry's text.
    EXPECT_EQ(language->currentText().toStdString(), "    Espa\u00f1ol");
    auto* region = f.Find<DropDownList>(C::RegionPicker);
    EXPECT_EQ(region->count(), 3);
    // The large layout's height of the closed field; the normal layout's 24 is checked in the next
    // test.
    EXPECT_EQ(region->SelectionFieldHeight(), 40);
    EXPECT_EQ(region->ListItemHeight(), 30);
}

TEST(WindowTexts, LanguageOutsideTheListLeavesNoSelection) {
    WindowFixture f(false, 9);
    // An index of -1 is QComboBox's "nothing selected": a language that is not listed must not
    // fall back to the first entry.
    EXPECT_EQ(f.Find<QComboBox>(C::LanguagePicker)->currentIndex(), -1);
    EXPECT_EQ(f.Find<DropDownList>(C::RegionPicker)->SelectionFieldHeight(), 24);
}

}  // namespace
}  // namespace tarn
