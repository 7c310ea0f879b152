// What a screen reader finds: roles and names of the owner-drawn buttons, the status list, the
// version table and the alert, with the texts the page shows.
#include <QAccessible>

#include "tests/ui/ui_fixture.h"
#include "ui/rich_text_box.h"

namespace tarn {
namespace {

// Holds copies as std::string, so failed expectations print them and nothing depends on the
// interface afterwards.
struct Read {
    QAccessible::Role role;
    std::string name;
    std::string description;
};

// An object without an accessible interface reads as NoRole with empty texts, so its role check
// fails instead of a null pointer being followed. Qt keeps the interface it hands out; it is not
// deleted here.
Read ReadOut(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    if (!face) return {QAccessible::NoRole, "", ""};
    return {face->role(), face->text(QAccessible::Name).toStdString(),
            face->text(QAccessible::Description).toStdString()};
}

TEST(Accessibility, ButtonsStatusListAndVersionTableHaveRolesAndNames) {
    WindowFixture f(false);
    MainWindow& w = f.window();
    const std::pair<QWidget*, std::string> buttons[] = {
        {w.closeButton, "Close"}, {w.linkButton, "Product page"}, {w.nextButton, "Next"}};
    ShowPreviewPage(*f.session, WizardPage::Guide1, 0);
    for (const auto& [button, name] : buttons) {
        EXPECT_EQ(ReadOut(button).role, QAccessible::Button) << name;
        EXPECT_EQ(ReadOut(button).name, name);
    }
    ShowPreviewPage(*f.session, WizardPage::WifiUpgrade, 0x07);
    const Read status = ReadOut(f.Find(C::StatusList));
    EXPECT_EQ(status.role, QAccessible::StaticText);
    EXPECT_EQ(status.name, "Update status");
    // Looks for one piece of wording only, so the description may carry further text.
    EXPECT_NE(status.description.find("Updating Wi-Fi firmware"), std::string::npos);

    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x07);
    for (ControlId column : {C::NamesColumn, C::LabelsColumn, C::MasterColumn, C::SlaveColumn}) {
        const Read read = ReadOut(f.Find(column));
        EXPECT_EQ(read.role, QAccessible::StaticText) << column;
        // With 0 as the last position to try, rfind matches only at the very start, which makes
        // this a prefix test: "Versions" further into the name gives npos, not 0.
        EXPECT_EQ(read.name.rfind("Versions", 0), 0u) << column;
        // The column's whole text has to be its description, so a reader hears the same rows the
        // box holds.
        EXPECT_EQ(read.description, f.Find<RichTextBox>(column)->Text()) << column;
    }
    EXPECT_EQ(ReadOut(f.Find(C::RegionPicker)).role, QAccessible::ComboBox);
}

// The client's children stand in the order they were made, which is both the order Tab and a
// screen reader walk them in and their stacking (later ones are drawn over earlier ones).
TEST(Accessibility, ClientControlsKeepTheirTabAndStackingOrder) {
    for (bool large : {false, true}) {
        WindowFixture f(large);
        std::vector<std::string> names;
        // children() lists direct children only, oldest first, and raise() or lower() moves a
        // child within it. Objects that are no widgets, such as timers or layouts, are passed over
        // because they have no place in either order.
        for (const QObject* child : f.window().client()->children())
            if (child->isWidgetType()) names.push_back(child->objectName().toStdString());
        std::vector<std::string> expected;
        auto add = [&](std::initializer_list<ControlId> ids) {
            for (ControlId id : ids) expected.push_back(ObjectName(id).toStdString());
        };
        add({C::StepStrip,     C::NamesColumn,    C::LabelsColumn,  C::MasterColumn,
             C::SlaveColumn,   C::StatusList,     C::UpdateNote,    C::NextButton,
             C::BackButton,    C::UpdateButton,   C::CloseButton,   C::GuidePicture,
             C::LogoPicture,   C::LanguagePicker, C::WindowTitle,   C::SaveAsDefault,
             C::GuideHeading1, C::GuideHeading2,  C::GuideHeading3, C::GuideHeading4,
             C::GuideHeading5, C::SearchText,     C::NetworkHint,   C::SearchAnimation,
             C::CheckText,     C::ResultHeading,  C::HeadRow,       C::RegionPicker,
             C::LinkButton,    C::ProgressBar,    C::TopPanelNote});
        for (int i = 0; i < 5; ++i) add({CheckMarkId(i)});
        expected.insert(expected.end(), {"topPanelIcon0", "topPanelIcon1"});
        add({C::UpdateTitle, C::PercentText, C::ImportantHeading, C::SweepCounter, C::SweepHeading,
             C::SweepNote});
        // The whole lists are compared, so a control that is added, dropped or moved fails here
        // until its name stands at its new place above.
        EXPECT_EQ(names, expected) << (large ? "large" : "normal") << " layout";
    }
}

TEST(Accessibility, AnAlertIsAnAlertMessageNamedByItsHeadline) {
    WindowFixture f(false);
    ShowPreviewPage(*f.session, WizardPage::WifiReboot, 0x07);
    RaisePreviewAlert(
        *f.session, AlertKind::WiFiConnectionLost,
        [&](AlertDlg& d) {
            const Read read = ReadOut(&d);
            EXPECT_EQ(read.role, QAccessible::AlertMessage);
            EXPECT_EQ(read.name, "Wi-Fi connection lost");
            EXPECT_NE(read.description.find("Please improve your network connection"),
                      std::string::npos);
            // The button is compared with its own label, so the check holds whatever wording the
            // alert's kind gives it.
            EXPECT_EQ(ReadOut(d.ok).name, d.ok->text().toStdString());
        },
        2);
}

}  // namespace
}  // namespace tarn
