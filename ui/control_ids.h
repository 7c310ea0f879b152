#pragma once

#include <QString>

namespace tarn {

// The window's and the alert's control ids. They are the widgets' object names, which the tests
// and the accessibility factory find them by; several ids are shared, as the top-panel symbols
// share the fifth check mark's.
enum class ControlId : int {
    // Alert dialog.
    AlertOk = 1,
    AlertCancel = 2,
    AlertMessage = 1007,
    AlertSpeakerList = 1008,
    // The two windows themselves.
    MainWindow = 102,
    AlertWindow = 103,
    // Buttons, pickers and pictures of the main window.
    UpdateButton = 1000,
    BackButton = 1003,
    NextButton = 1004,
    CloseButton = 1005,
    ProgressBar = 1006,
    LinkButton = 1017,
    SearchAnimation = 1050,
    LanguagePicker = 1051,
    RegionPicker = 1052,
    GuidePicture = 1053,
    SaveAsDefault = 1054,
    ImportantHeading = 1115,
    LogoPicture = 1116,
    // Status panel: step strip, the version table's four columns, the status list, the
    // check marks and the update note.
    StepStrip = 1118,
    NamesColumn = 1119,
    LabelsColumn = 1120,
    MasterColumn = 1121,
    SlaveColumn = 1122,
    StatusList = 1124,
    FirstCheckMark = 1125,  // the five marks are 1125 to 1129
    TopPanelIcon = 1129,
    UpdateNote = 1130,
    // Texts of the main window.
    WindowTitle = 2000,
    GuideHeading1 = 2001,
    GuideHeading2 = 2002,
    GuideHeading3 = 2003,
    SearchText = 2004,
    CheckText = 2005,
    PercentText = 2006,
    SweepCounter = 2012,
    SweepHeading = 2014,
    GuideHeading4 = 2015,
    GuideHeading5 = 2016,
    NetworkHint = 2017,
    HeadRow = 2018,
    UpdateTitle = 2019,
    TopPanelNote = 2020,
    ResultHeading = 2101,
    SweepNote = 2109,
};

constexpr int ControlNumber(ControlId id) {
    return static_cast<int>(id);
}

// The n-th check mark of the status list (0 to 4).
constexpr ControlId CheckMarkId(int index) {
    return static_cast<ControlId>(ControlNumber(ControlId::FirstCheckMark) + index);
}

// The status panel's rich-text boxes, 1118 to 1130, which screen readers take as static text.
constexpr bool IsStatusPanelText(int number) {
    return number >= ControlNumber(ControlId::StepStrip) &&
           number <= ControlNumber(ControlId::UpdateNote);
}

// The object name a widget carries: its id in decimal.
inline QString ObjectName(ControlId id) {
    return QString::number(ControlNumber(id));
}

}  // namespace tarn
