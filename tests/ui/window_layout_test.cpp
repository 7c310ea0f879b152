// Every control's place on every page, on both layouts, against the rectangles of the design
// canvas; the texts and labels each page shows.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include "tests/ui/ui_fixture.h"
#include "ui/my_combo_box.h"
#include "wizard/page_content.h"

namespace tarn {
namespace {

enum class Kind { Rect, Percent, Corner, Combo, Column, Row };

struct Place {
    const char* control;
    Box normal;
    Box large;  // same as normal where x1 is 0
    Kind kind = Kind::Rect;
};

struct PageCase {
    int page;
    int mask;
    std::vector<Place> places;
    std::vector<const char*> visible;
    std::vector<const char*> hidden;
};

const Box kSame{};

std::vector<PageCase> Walk() {
    return {
        {0,
         0,
         {{"1053", {350, 95, 350, 95}, kSame, Kind::Corner},
          {"1051", {358, 347, 656, 374}, kSame, Kind::Combo},
          {"1054", {350, 382, 490, 420}, {350, 384, 485, 422}},
          {"1004", {852, 513, 1006, 546}, kSame},
          {"1005", {95, 1, 100, 6}, kSame, Kind::Percent},
          {"2000", {65, 7, 500, 33}, kSame},
          {"1116", {11, 8, 11, 8}, kSame, Kind::Corner}},
         {"1053", "1051", "1054", "1004", "1005", "2000", "1116"},
         {"1003", "1000", "1017", "1006", "1052", "1118"}},
        {1,
         0,
         {{"1004", {852, 513, 1006, 546}, kSame},
          {"1003", {694, 513, 848, 546}, kSame},
          {"2001", {351, 90, 1000, 140}, {350, 90, 1000, 140}},
          {"1053", {350, 172, 350, 172}, kSame, Kind::Corner},
          {"1118", {832, 474, 1006, 490}, kSame}},
         {"1004", "1003", "1005", "2001", "2000", "1118"},
         {"1051", "1054", "2002"}},
        {2,
         0,
         {{"2002", {259, 90, 1000, 140}, kSame},
          {"1053", {260, 172, 260, 172}, kSame, Kind::Corner}},
         {"2002", "1004", "1003"},
         {"2001"}},
        {3,
         0,
         {{"2003", {350, 90, 1000, 140}, {348, 90, 1000, 140}},
          {"1053", {350, 172, 350, 172}, kSame, Kind::Corner}},
         {"2003"},
         {"2002"}},
        {4, 0, {{"2015", {350, 90, 1000, 160}, kSame}}, {"2015"}, {"2003"}},
        {5, 0, {{"2016", {350, 90, 1000, 140}, {348, 88, 1000, 140}}}, {"2016"}, {"2015"}},
        {6,
         0,
         {{"1053", {260, 327, 260, 327}, kSame, Kind::Corner},
          {"1050", {260, 175, 800, 185}, kSame},
          {"2004", {260, 183, 800, 300}, kSame},
          {"2017", {260, 270, 800, 350}, kSame}},
         {"1053", "1050", "2004", "2017", "1003", "1005"},
         {"1004"}},
        {7,
         0,
         {{"1050", {350, 175, 800, 185}, kSame}, {"2005", {350, 183, 800, 300}, kSame}},
         {"1050", "2005", "1005"},
         {"1004", "1003", "1053"}},
        {8,
         0x07,
         {{"2101", {260, 39, 600, 80}, kSame},
          {"2018", {260, 87, 760, 117}, kSame},
          {"1052", {381, 407, 705, 438}, kSame, Kind::Combo},
          {"1004", {810, 513, 1006, 546}, kSame},
          {"1000", {606, 458, 760, 490}, kSame},
          {"1017", {705, 410, 730, 435}, {710, 412, 730, 430}},
          {"1119", {302, 95, 800, 400}, kSame},
          {"1120", {379, 93, 800, 400}, kSame},
          {"1121", {568, 93, 800, 400}, kSame},
          {"1122", {668, 93, 800, 400}, kSame}},
         {"2101", "1052", "1004", "1000", "1017", "1005", "1119", "1120", "1121", "1122"},
         {"1003", "1050"}},
        {8,
         0,
         {{"1004", {852, 513, 1006, 546}, kSame},
          {"1003", {650, 513, 848, 546}, kSame},
          {"2101", {259, 64, 600, 100}, kSame},
          {"2018", {260, 117, 758, 147}, kSame},
          {"1052", {380, 436, 705, 460}, kSame, Kind::Combo},
          {"1017", {705, 440, 730, 460}, {710, 440, 730, 460}},
          {"1119", {302, 125, 800, 500}, kSame},
          {"1120", {378, 123, 800, 500}, kSame},
          {"1121", {567, 123, 800, 500}, kSame},
          {"1122", {667, 123, 800, 500}, kSame}},
         {"1004", "1003", "1052", "1017"},
         {"1000"}},
        {9,
         0x07,
         {{"1006", {348, 194, 687, 199}, kSame},
          {"2006", {694, 188, 880, 215}, kSame},
          {"2019", {347, 89, 850, 135}, kSame},
          {"2020", {349, 129, 950, 155}, kSame},
          {"1115", {350, 418, 800, 500}, kSame},
          {"1124", {347, 141, 600, 400}, kSame},
          {"1130", {348, 420, 800, 500}, {348, 425, 800, 500}},
          {"topPanelIcon0", {680, 123, 680, 123}, {670, 123, 670, 123}, Kind::Row},
          {"topPanelIcon1", {745, 123, 745, 123}, {740, 123, 740, 123}, Kind::Row}},
         {"1006", "2006", "2019", "2020", "1115", "1124", "1130", "topPanelIcon0", "topPanelIcon1",
          "1118"},
         {"1004", "1003", "1005", "1000", "1017", "1052", "1119", "1125"}},
        {10,
         0x07,
         {{"1006", {348, 245, 687, 250}, kSame}, {"2006", {694, 238, 880, 265}, kSame}},
         {"1006", "2006", "1124", "1125"},
         {"1126"}},
        {11,
         0x07,
         {{"1006", {348, 293, 687, 298}, kSame}, {"2006", {694, 288, 880, 325}, kSame}},
         {"1125", "1126"},
         {"1127"}},
        {12,
         0x07,
         {{"1006", {348, 344, 687, 349}, kSame}, {"2006", {694, 338, 880, 375}, kSame}},
         {"1127"},
         {"1128"}},
        {13,
         0x07,
         {{"1006", {348, 395, 687, 400}, kSame},
          {"2006", {694, 388, 880, 425}, kSame},
          {"1125", {350, 171, 350, 171}, kSame, Kind::Column},
          {"1128", {350, 321, 350, 321}, kSame, Kind::Column}},
         {"1128", "2006"},
         {"1129"}},
        {14, 0x07, {}, {"1129", "1124"}, {"1006", "2006"}},
        {15,
         0x07,
         {{"1004", {852, 512, 1006, 545}, kSame},
          {"1003", {650, 512, 848, 545}, kSame},
          {"2101", {258, 64, 600, 110}, kSame},
          {"2018", {260, 117, 758, 147}, kSame},
          {"1119", {302, 125, 800, 430}, kSame},
          {"1120", {378, 123, 800, 460}, kSame},
          {"1121", {567, 123, 800, 430}, kSame},
          {"1122", {667, 123, 800, 430}, kSame}},
         {"1004", "1003", "1005", "2101", "1120"},
         {"1125", "1129", "1124", "1052", "1000"}},
        {20,
         0x07,
         {{"1006", {348, 200, 687, 205}, {348, 201, 687, 205}},
          {"1115", {350, 271, 800, 400}, {350, 272, 800, 400}},
          {"2109", {350, 293, 800, 500}, {350, 290, 800, 500}},
          {"2012", {350, 212, 800, 265}, kSame},
          {"2014", {350, 164, 800, 200}, kSame}},
         {"1006", "1115", "2109", "2012", "2014"},
         {"1004", "1005", "2006", "1118"}},
        // The end of the sweep puts "Important" back under the status list.
        {11,
         0x07,
         {{"1115", {350, 418, 800, 500}, kSame}, {"1006", {348, 293, 687, 298}, kSame}},
         {"1115", "2006", "2019", "2020", "1124", "1130", "topPanelIcon0"},
         {"2012", "2014", "2109"}},
    };
}

class WindowLayout : public ::testing::TestWithParam<bool> {};

TEST_P(WindowLayout, EveryControlStandsWhereItsPageSays) {
    const bool large = GetParam();
    WindowFixture f(large);
    EXPECT_EQ(f.window().width(), large ? 1538 : 1026);
    EXPECT_EQ(f.window().height(), large ? 842 : 562);
    EXPECT_EQ(f.window().client()->geometry(), QRect(1, 1, large ? 1536 : 1024, large ? 840 : 560));
    for (const PageCase& c : Walk()) {
        ShowPreviewPage(*f.session, c.page, c.mask);
        const std::string where = "page " + std::to_string(c.page) + " mask " +
                                  std::to_string(c.mask) + (large ? " large" : " normal");
        for (const Place& p : c.places) {
            QWidget* w = f.Find(p.control);
            ASSERT_NE(w, nullptr) << p.control;
            const Box canvas = large && p.large.x1 != 0 ? p.large : p.normal;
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
                case Kind::Corner: {
                    auto* picture = static_cast<QLabel*>(w);
                    EXPECT_EQ(w->pos(), expected.topLeft()) << p.control << " on " << where;
                    EXPECT_EQ(w->size(), picture->pixmap().size()) << p.control;
                    break;
                }
                case Kind::Combo: {
                    auto* combo = static_cast<MyComboBox*>(w);
                    EXPECT_EQ(combo->placedRect(), expected) << p.control << " on " << where;
                    EXPECT_EQ(combo->pos(), expected.topLeft()) << p.control;
                    EXPECT_EQ(combo->width(), expected.width()) << p.control;
                    break;
                }
            }
        }
        for (const char* name : c.visible)
            EXPECT_TRUE(f.Find(name) && f.Find(name)->isVisible()) << name << " on " << where;
        for (const char* name : c.hidden)
            EXPECT_TRUE(f.Find(name) && !f.Find(name)->isVisible()) << name << " on " << where;
    }
}

TEST_P(WindowLayout, FirstGuidePictureCoversItsPixels) {
    const bool large = GetParam();
    WindowFixture f(large);
    ShowPreviewPage(*f.session, 0, 0);
    const QRect picture = f.Find("1053")->geometry();
    if (large) {
        EXPECT_EQ(picture, QRect(QPoint(525, 142), QPoint(998, 498)));
    } else {
        EXPECT_EQ(picture, QRect(350, 95, 316, 238));
    }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, WindowLayout, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return caseInfo.param ? "large" : "normal"; });

TEST(WindowTexts, LabelsAndButtonsPerPage) {
    WindowFixture f(false);
    auto button = [&](const char* id) { return f.Find<QAbstractButton>(id)->text().toStdString(); };
    EXPECT_EQ(f.window().windowTitle().toStdString(), "Tarn");
    EXPECT_EQ(f.LabelText(2000), "Firmware Update Tool");

    ShowPreviewPage(*f.session, 1, 0);
    EXPECT_EQ(f.LabelText(2001), "Connect slave and master speakers");
    EXPECT_EQ(button("1004"), "Next");
    EXPECT_EQ(button("1003"), "Back");
    ShowPreviewPage(*f.session, 4, 0);
    EXPECT_EQ(f.LabelText(2015),
              "1. Switch to Wi-Fi source\n2. Make sure Wi-Fi indicator is solid white");
    ShowPreviewPage(*f.session, 6, 0);
    EXPECT_EQ(f.LabelText(2004), "Searching speaker...");
    EXPECT_EQ(f.LabelText(2017),
              "1. Make sure computer and speaker are in the same network\n2. Turn on  network "
              "discovery and file sharing for all networks");
    ShowPreviewPage(*f.session, 7, 0);
    EXPECT_EQ(f.LabelText(2005), "Checking firmware...");

    ShowPreviewPage(*f.session, 8, 0x01);
    EXPECT_EQ(f.LabelText(2101), "New updates found");
    EXPECT_EQ(button("1004"), "Update another speaker");
    EXPECT_EQ(button("1000"), "Update");
    ShowPreviewPage(*f.session, 8, 0);
    EXPECT_EQ(f.LabelText(2101), "Already up to date");
    EXPECT_EQ(button("1004"), "Finish");
    EXPECT_EQ(button("1003"), "Update another speaker");

    ShowPreviewPage(*f.session, 9, 0x07);
    EXPECT_EQ(f.LabelText(2006), "0%");
    EXPECT_EQ(f.LabelText(2019), "Updating \"Living room\" ");
    EXPECT_EQ(f.LabelText(1115), "Important");
    EXPECT_EQ(f.LabelText(2020),
              "During this process, the top panel will alternate between          and   ");
    ShowPreviewPage(*f.session, 15, 0x07);
    EXPECT_EQ(f.LabelText(2101), "Update completed!");
    EXPECT_EQ(button("1004"), "Finish");
    ShowPreviewPage(*f.session, 20, 0x07);
    EXPECT_EQ(f.LabelText(2014), "Attempting to recover speakers");
    EXPECT_EQ(f.LabelText(2012), "Scanning IP: 0 of 255");
    EXPECT_EQ(f.LabelText(2109),
              "Do not disconnect your speaker during update!\nThis process may take up to 5 "
              "minutes");
    EXPECT_EQ(f.LabelText(2006), "");
    f.session->view.SetSweepCounter(SweepCounterText(128));
    Settle();
    EXPECT_EQ(f.LabelText(2012), "Scanning IP: 128 of 256");
}

TEST(WindowTexts, RegionPickerShowsTheEntryChosenForTheSpeaker) {
    WindowFixture f(false);
    auto* region = f.Find<MyComboBox>("1052");
    for (int entry : {2, 1, 0}) {
        f.wizard().pickerIndex.store(entry);
        ShowPreviewPage(*f.session, 8, entry == 0 ? 0 : 0x07);
        EXPECT_EQ(region->currentIndex(), entry);
    }
}

TEST(WindowTexts, LargeTopPanelNoteAndPickers) {
    WindowFixture f(true, 3);
    ShowPreviewPage(*f.session, 9, 0x01);
    EXPECT_EQ(f.LabelText(2020),
              "During this process,the top panel will alternate between              and   ");
    auto* language = f.Find<QComboBox>("1051");
    EXPECT_FALSE(language->isEnabled());
    EXPECT_EQ(language->currentText().toStdString(), "    Espa\u00f1ol");
    auto* region = f.Find<MyComboBox>("1052");
    EXPECT_EQ(region->count(), 3);
    EXPECT_EQ(region->SelectionFieldHeight(), 40);
    EXPECT_EQ(region->ListItemHeight(), 30);
}

TEST(WindowTexts, LanguageOutsideTheListLeavesNoSelection) {
    WindowFixture f(false, 9);
    EXPECT_EQ(f.Find<QComboBox>("1051")->currentIndex(), -1);
    EXPECT_EQ(f.Find<MyComboBox>("1052")->SelectionFieldHeight(), 24);
}

}  // namespace
}  // namespace tarn
