/*
 * Gives the controls' places as compile-time constants in units of the 1024 by 560 canvas, which
 * DesignRect turns into client pixels. Entries ending in Large are canvas units as well, not
 * pixels: they shift a place slightly for the 1536 by 840 client and still need scaling. Many
 * controls have a first place and further ones for particular cases. Columns, head row and frame
 * of one case line up with each other, so a change to one usually means changing its companions.
 */
#pragma once

#include "ui/design_canvas.h"

// Places of the window's controls on the design canvas (percent rectangles where noted).
namespace tarn::layout {

// Status panel.
inline constexpr Box kStepStrip{832, 474, 1006, 490};
inline constexpr Box kNamesColumn{302, 95, 800, 400};
inline constexpr Box kLabelsColumn{379, 93, 800, 400};
inline constexpr Box kMasterColumn{568, 93, 800, 400};
inline constexpr Box kSlaveColumn{668, 93, 800, 400};
inline constexpr Box kStatusList{347, 141, 600, 400};
inline constexpr Box kUpdateNote{348, 420, 800, 500};
// Five units lower than the small layout's note; at 840 high, 425 becomes y 637 after truncation.
inline constexpr Box kUpdateNoteLarge{348, 425, 800, 500};

// Version columns per case: names, labels, master, slave.
struct VersionColumns {
    Box names, labels, master, slave;
};
// Repeats the four single column constants above, so the two sets have to be changed together.
inline constexpr VersionColumns kColumnsWithUpdates{
    {302, 95, 800, 400}, {379, 93, 800, 400}, {568, 93, 800, 400}, {668, 93, 800, 400}};
// Everything sits 30 units lower than with updates, matching the lower head row, and the three
// right-hand columns move one unit left.
inline constexpr VersionColumns kColumnsUpToDate{
    {302, 125, 800, 500}, {378, 123, 800, 500}, {567, 123, 800, 500}, {667, 123, 800, 500}};
// Same corners as the up-to-date case; only the bottom edges differ, with the labels column
// reaching lowest.
inline constexpr VersionColumns kColumnsCompleted{
    {302, 125, 800, 430}, {378, 123, 800, 460}, {567, 123, 800, 430}, {667, 123, 800, 430}};

// Controls at their first places.
inline constexpr Box kNext{852, 513, 1006, 546};
inline constexpr Box kBack{694, 513, 848, 546};
inline constexpr Box kUpdate{606, 458, 760, 490};
// In percent, so it needs RectMode::Percent: on a 1024 by 560 client it becomes (972, 5)-(1024,
// 33).
inline constexpr Box kClosePercent{95, 1, 100, 6};
inline constexpr Box kGuidePicture{350, 97, 666, 335};
inline constexpr Box kLogo{11, 8, 53, 30};
inline constexpr Box kLanguagePicker{358, 347, 656, 374};
inline constexpr Box kWindowTitle{65, 7, 500, 33};
inline constexpr Box kSaveAsDefault{350, 382, 490, 420};
inline constexpr Box kSaveAsDefaultLarge{350, 384, 485, 422};
inline constexpr Box kHeading1{351, 90, 1000, 140};
inline constexpr Box kHeading1Large{350, 90, 1000, 140};
inline constexpr Box kHeading2{259, 90, 1000, 140};
inline constexpr Box kHeading3{350, 90, 1000, 140};
inline constexpr Box kHeading3Large{348, 90, 1000, 140};
inline constexpr Box kHeading4{350, 90, 1000, 160};
inline constexpr Box kHeading5{350, 90, 1000, 140};
inline constexpr Box kHeading5Large{348, 88, 1000, 140};
inline constexpr Box kSearchText{260, 183, 800, 300};
inline constexpr Box kNetworkHint{260, 270, 800, 350};
inline constexpr Box kBusyFirst{260, 175, 800, 185};
// Moves the bar to x 350, the left edge of kCheckText, as kBusyFirst shares x 260 with
// kSearchText.
inline constexpr Box kBusyAfterPage7{350, 175, 800, 185};
inline constexpr Box kCheckText{350, 183, 800, 300};
inline constexpr Box kResultHeading{260, 39, 600, 80};
inline constexpr Box kHeadRow{260, 87, 760, 117};
inline constexpr Box kRegionPicker{381, 407, 680, 438};
inline constexpr Box kLink{705, 410, 730, 435};
inline constexpr Box kLinkLarge{710, 412, 730, 430};
inline constexpr Box kProgressBar{348, 196, 600, 201};
inline constexpr Box kTopPanelNote{349, 129, 950, 155};
// One mark every 50 units, 20 wide and 29 high. The bar in kBarOfPage with the same index has its
// top within the mark's height, so both arrays must keep the same order.
inline constexpr Box kCheckMarks[5] = {{350, 171, 370, 200},
                                       {350, 221, 370, 250},
                                       {350, 271, 370, 300},
                                       {350, 321, 370, 350},
                                       {350, 371, 370, 400}};
inline constexpr Box kTopPanelIcon0{680, 123, 760, 150};
inline constexpr Box kTopPanelIcon0Large{670, 123, 750, 150};
inline constexpr Box kTopPanelIcon1{745, 123, 805, 150};
inline constexpr Box kTopPanelIcon1Large{740, 123, 800, 150};
inline constexpr Box kUpdateTitle{347, 89, 850, 135};
// Also in percent: on a 1024 by 560 client it becomes (204, 352)-(819, 436).
inline constexpr Box kPercentPercent{20, 63, 80, 78};
inline constexpr Box kImportant{350, 418, 800, 500};
inline constexpr Box kSweepCounter{350, 212, 800, 265};
inline constexpr Box kSweepHeading{350, 164, 800, 200};
inline constexpr Box kSweepNote{350, 392, 800, 500};

// Guide pictures: top-left corners on pages 0 to 6.
inline constexpr Point kGuideCorner[7] = {{350, 95},  {350, 172}, {260, 172}, {350, 172},
                                          {350, 172}, {350, 172}, {260, 327}};

// Page 8 with updates / without; page 15.
inline constexpr Box kRegionPickerWithUpdates{381, 407, 705, 438};
// The button grows to the left, from 154 to 196 units, while its right edge stays at 1006.
inline constexpr Box kNextAnotherSpeaker{810, 513, 1006, 546};
inline constexpr Box kNextFinish{852, 513, 1006, 546};
// Ends at 848, so it fits beside kNextFinish at 852 but would overlap kNextAnotherSpeaker, which
// begins at 810.
inline constexpr Box kBackAnotherSpeaker{650, 513, 848, 546};
inline constexpr Box kResultHeadingUpToDate{259, 64, 600, 100};
inline constexpr Box kHeadRowLower{260, 117, 758, 147};
inline constexpr Box kRegionPickerUpToDate{380, 436, 705, 460};
inline constexpr Box kLinkUpToDate{705, 440, 730, 460};
inline constexpr Box kLinkUpToDateLarge{710, 440, 730, 460};
// This case puts both buttons one unit higher than the other places do, so it has its own pair.
inline constexpr Box kNextCompleted{852, 512, 1006, 545};
inline constexpr Box kBackCompleted{650, 512, 848, 545};
inline constexpr Box kResultHeadingCompleted{258, 64, 600, 110};

// The enlarged region picker once the region warning was accepted.
inline constexpr Box kRegionPickerOpenWithUpdates{381, 407, 705, 500};
// Starts three units above the closed place and is 97 high. At the small layout's size an
// owner-drawn list takes 30 of that for its field, and the remaining 67 hold three rows of 20.
inline constexpr Box kRegionPickerOpenUpToDate{381, 433, 705, 530};

// Update pages: the bar and the percentage text on the line under way.
struct BarPlace {
    Box bar;
    Box percent;
};
// Indexed by page number minus 9, so only pages 9 to 13 may look here. The steps between bars are
// 51, 48, 51 and 51 units, so the places cannot be computed from a fixed pitch. Each percentage
// text begins 7 units right of its bar's end.
inline constexpr BarPlace kBarOfPage[5] = {
    {{348, 194, 687, 199}, {694, 188, 880, 215}},  // 9
    {{348, 245, 687, 250}, {694, 238, 880, 265}},  // 10
    {{348, 293, 687, 298}, {694, 288, 880, 325}},  // 11
    {{348, 344, 687, 349}, {694, 338, 880, 375}},  // 12
    {{348, 395, 687, 400}, {694, 388, 880, 425}},  // 13
};

// Page 20.
inline constexpr Box kSweepBar{348, 200, 687, 205};
// Starting at 201 makes the bar 6 pixels high on the large client (301 to 307); 200 would give 7.
inline constexpr Box kSweepBarLarge{348, 201, 687, 205};
inline constexpr Box kSweepImportant{350, 271, 800, 400};
inline constexpr Box kSweepImportantLarge{350, 272, 800, 400};
inline constexpr Box kSweepNotePlaced{350, 293, 800, 500};
inline constexpr Box kSweepNotePlacedLarge{350, 290, 800, 500};

// Version frame: head row, bottom of the upper box, lower box top and bottom, rules.
struct VersionFrame {
    Box head;
    int upperBottom;
    int lowerTop;
    int lowerBottom;
    Box rules;
};
// The head equals kHeadRow, and the two boxes are 10 units apart.
inline constexpr VersionFrame kFrameWithUpdates{
    {260, 87, 760, 117}, 277, 287, 448, {380, 199, 700, 368}};
// The head equals kHeadRowLower; the rules move down by the same 30 units, and the gap between the
// boxes narrows to 8.
inline constexpr VersionFrame kFrameUpToDate{
    {260, 117, 758, 147}, 307, 315, 478, {380, 229, 700, 398}};
// Differs from the up-to-date frame only in the lower box, which runs from 317 to 477 instead of
// 315 to 478.
inline constexpr VersionFrame kFrameCompleted{
    {260, 117, 758, 147}, 307, 317, 477, {380, 229, 700, 398}};

// Direct fills of the page area.
inline constexpr Box kPageFill{10, 50, 1010, 550};
// Reaches the canvas's bottom edge at 560, ten units further than kPageFill.
inline constexpr Box kUpdateFill{10, 50, 1010, 560};
inline constexpr Box kPickerFill1{380, 500, 650, 532};
// Overlaps kPickerFill1 but is wider and shorter, so together they cover an L shape. Both begin at
// y 500, where kRegionPickerOpenWithUpdates ends.
inline constexpr Box kPickerFill2{380, 500, 668, 513};

}  // namespace tarn::layout
