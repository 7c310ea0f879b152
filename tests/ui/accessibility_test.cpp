// What a screen reader finds: roles and names of the owner-drawn buttons, the status list, the
// version table and the alert, with the texts the page shows.
#include <QAccessible>
#include <sstream>
#include <vector>

#include "tests/ui/ui_fixture.h"
#include "ui/icon_button.h"
#include "ui/progress_bar.h"
#include "ui/rich_text_box.h"

namespace tarn {
namespace {

// Holds copies as std::string, so values stay valid after the interface is gone and GoogleTest
// prints them as text when a comparison fails.
struct Read {
    QAccessible::Role role;
    std::string name;
    std::string description;
};

// An object without an accessible interface reads as NoRole with empty texts, so the caller's
// expectations fail with values instead of dereferencing null.
Read ReadOut(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    if (!face) return {QAccessible::NoRole, "", ""};
    return {face->role(), face->text(QAccessible::Name).toStdString(),
            face->text(QAccessible::Description).toStdString()};
}

// Each control is read after its page is shown, because the texts compared are the ones that page
// puts there.
TEST(Accessibility, ButtonsStatusListAndVersionTableHaveRolesAndNames) {
    WindowFixture f(false);
    MainWindow& w = f.window();
    const std::pair<QWidget*, std::string> buttons[] = {
        {w.closeButton, "Close"}, {w.linkButton, "Product page"}, {w.nextButton, "Next"}};
    ShowPreviewPage(*f.session, WizardPage::Guide1, 0);
    // The link button is named by what it leads to, "Product page", so the names are listed here
    // and not taken from the buttons.
    for (const auto& [button, name] : buttons) {
        EXPECT_EQ(ReadOut(button).role, QAccessible::Button) << name;
        EXPECT_EQ(ReadOut(button).name, name);
    }
    ShowPreviewPage(*f.session, WizardPage::WifiUpgrade, 0x07);
    const Read status = ReadOut(f.Find(C::StatusList));
    EXPECT_EQ(status.role, QAccessible::StaticText);
    EXPECT_EQ(status.name, "Update status");
    // Searched as a part of the description, so the list may show other text around this entry.
    EXPECT_NE(status.description.find("Updating Wi-Fi firmware"), std::string::npos);

    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x07);
    for (ControlId column : {C::NamesColumn, C::LabelsColumn, C::MasterColumn, C::SlaveColumn}) {
        const Read read = ReadOut(f.Find(column));
        EXPECT_EQ(read.role, QAccessible::StaticText) << column;
        // With a start position of 0, rfind can match only at the very beginning: a name starting
        // with "Versions" gives 0, and one holding the word later gives npos.
        EXPECT_EQ(read.name.rfind("Versions", 0), 0u) << column;
        // The description must equal the column's whole text, so it has to follow the box and
        // cannot be a fixed string.
        EXPECT_EQ(read.description, f.Find<RichTextBox>(column)->Text()) << column;
    }
    EXPECT_EQ(ReadOut(f.Find(C::RegionPicker)).role, QAccessible::ComboBox);
}

// The client's children stand in the order they were made, which is both the order Tab and a
// screen reader walk them in and their stacking (later ones are drawn over earlier ones).
TEST(Accessibility, ClientControlsKeepTheirTabAndStackingOrder) {
    // The layout is chosen when the fixture is built, so each layout gets a window of its own.
    for (bool large : {false, true}) {
        WindowFixture f(large);
        std::vector<std::string> names;
        // children() also holds objects that are no widgets, which are skipped here. Calling
        // raise() or lower() on a child moves it within this list, so either would change the
        // order checked below as well as the stacking.
        for (const QObject* child : f.window().client()->children())
            if (child->isWidgetType()) names.push_back(child->objectName().toStdString());
        std::vector<std::string> expected;
        // Turns control ids into object names, so that the expected list is in the same form as
        // the one read from the window.
        auto add = [&](std::initializer_list<ControlId> ids) {
            for (ControlId id : ids) expected.push_back(ObjectName(id).toStdString());
        };
        // This list is the order itself: a new control has to be entered at the place where it is
        // created, not at the end.
        add({C::StepStrip,     C::NamesColumn,    C::LabelsColumn,  C::MasterColumn,
             C::SlaveColumn,   C::StatusList,     C::UpdateNote,    C::NextButton,
             C::BackButton,    C::UpdateButton,   C::CloseButton,   C::GuidePicture,
             C::LogoPicture,   C::LanguagePicker, C::WindowTitle,   C::SaveAsDefault,
             C::GuideHeading1, C::GuideHeading2,  C::GuideHeading3, C::GuideHeading4,
             C::GuideHeading5, C::SearchText,     C::NetworkHint,   C::SearchAnimation,
             C::CheckText,     C::ResultHeading,  C::HeadRow});
        // The label is entered by its plain object name and stands directly before the picker it
        // labels.
        expected.emplace_back("regionPickerLabel");
        add({C::RegionPicker, C::LinkButton, C::ProgressBar, C::TopPanelNote});
        for (int i = 0; i < 5; ++i) add({CheckMarkId(i)});
        expected.insert(expected.end(), {"topPanelIcon0", "topPanelIcon1"});
        add({C::UpdateTitle, C::PercentText, C::ImportantHeading, C::SweepCounter, C::SweepHeading,
             C::SweepNote});
        // Whole lists are compared, so a missing, extra, renamed or swapped control fails the
        // test.
        EXPECT_EQ(names, expected) << (large ? "large" : "normal") << " layout";
    }
}

TEST(Accessibility, SaveAsDefaultIsACheckBoxThatTellsItsTick) {
    WindowFixture f(false);
    ShowPreviewPage(*f.session, WizardPage::Guide0, 0);
    // Found by its own type because the test also reads the button's ticked field, next to what
    // the interface reports.
    auto* box = f.Find<CIconButton>(C::SaveAsDefault);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    EXPECT_EQ(face->text(QAccessible::Name).toStdString(), "Save as default");
    EXPECT_TRUE(face->state().checkable);
    // The box starts out ticked on this page, so the toggle below has to clear it first.
    EXPECT_TRUE(face->state().checked);
    // Through the screen reader's own action, as its user ticks it.
    QAccessibleActionInterface* actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    // The action must change the button's own field, not just the reported state. state() returns
    // a snapshot and is therefore asked again after every change.
    EXPECT_EQ(box->ticked, 0);
    EXPECT_FALSE(face->state().checked);
    // An ordinary click ticks the box again, which shows that both ways in work on the same state.
    box->click();
    EXPECT_TRUE(face->state().checked);
}

// That the window tells a screen reader of each change is seen through at-spi
// (atspi_tree.py): the offscreen platform sends no accessibility events.
TEST(Accessibility, TheBarIsAProgressBarWithItsValue) {
    WindowFixture f(false);
    ShowPreviewPage(*f.session, WizardPage::Download, 0x07);
    auto* bar = f.Find<ProgressBar>(C::ProgressBar);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = face->valueInterface();
    ASSERT_NE(value, nullptr);
    // The range starts at 1, not 0, and a reader works out its percentage from these two limits.
    EXPECT_EQ(value->minimumValue().toInt(), 1);
    EXPECT_EQ(value->maximumValue().toInt(), 1000);
    f.window().SetBar(610);
    // The position given to SetBar comes back unscaled: 610 in, 610 out.
    EXPECT_EQ(value->currentValue().toInt(), 610);
}

TEST(Accessibility, TheStepIsNamed) {
    WindowFixture f(false);
    // ShowStepStrip counts from 0 while the name counts from 1, so 2 reads as "Step 3 of 6".
    f.window().ShowStepStrip(2);
    QWidget* strip = f.Find(C::StepStrip);
    EXPECT_EQ(ReadOut(strip).name, "Step 3 of 6");
    f.window().ShowStepStrip(4);
    // Read from the same widget again: the name has to follow the strip and not stay as it was
    // first set.
    EXPECT_EQ(ReadOut(strip).name, "Step 5 of 6");
}

TEST(Accessibility, PicturesAndTheRegionPickersLabelHaveNames) {
    WindowFixture f(false);
    MainWindow& w = f.window();
    // No page is shown first, so these names must be in place from the moment the window is built.
    const std::pair<QWidget*, std::string> pictures[] = {
        {w.logoPicture, "Tarn logo"},
        {w.guidePicture, "Illustration"},
        {w.topPanelIcons[0], "Source button symbol"},
        {w.topPanelIcons[1], "Minus button symbol"},
        {w.checkMarks[0], "Done"},
    };
    for (const auto& [picture, name] : pictures) {
        EXPECT_EQ(ReadOut(picture).role, QAccessible::Graphic) << name;
        EXPECT_EQ(ReadOut(picture).name, name);
    }
    QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(w.regionPicker);
    std::vector<std::string> labels;
    // Each relation pairs an interface with its kind of relation; asked for Label, it yields the
    // objects that label the picker. Exactly one is expected.
    for (const auto& relation : picker->relations(QAccessible::Label))
        labels.push_back(relation.first->text(QAccessible::Name).toStdString());
    EXPECT_EQ(labels, std::vector<std::string>{"Country or region"});
}

// The four columns stand in the client's children as one table, read a row at a time.
TEST(Accessibility, TheVersionColumnsReadAsOneTable) {
    WindowFixture f(false);
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x07);
    QAccessibleInterface* client = QAccessible::queryAccessibleInterface(f.window().client());
    ASSERT_NE(client, nullptr);
    QAccessibleInterface* table = nullptr;
    int tables = 0;
    for (int i = 0; i < client->childCount(); ++i) {
        QAccessibleInterface* child = client->child(i);
        // child() and indexOfChild() must be each other's inverse, or a reader moving from a child
        // to its neighbour would lose its place.
        EXPECT_EQ(client->indexOfChild(child), i);
        // The column boxes themselves must not appear beside the table, or their texts would be
        // met twice.
        for (ControlId column : {C::NamesColumn, C::LabelsColumn, C::MasterColumn, C::SlaveColumn})
            EXPECT_NE(child->object(), f.Find(column)) << column;
        // The comma keeps both assignments under the if: the table is remembered and counted, and
        // the count exposes a second one.
        if (child->role() == QAccessible::Table) table = child, ++tables;
    }
    // Stops the test here when there is no table, as the pointer would still be null in the lines
    // below.
    ASSERT_EQ(tables, 1);
    EXPECT_EQ(table->parent(), client);
    EXPECT_FALSE(table->state().invisible);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    ASSERT_EQ(cells->columnCount(), 4);
    // Asserted and not just expected, since the cells read below go up to row 6 and column 3.
    ASSERT_EQ(cells->rowCount(), 7);
    auto rowText = [&](int row) {
        std::vector<std::string> texts;
        texts.reserve(4);
        for (int c = 0; c < 4; ++c)
            texts.push_back(cells->cellAt(row, c)->text(QAccessible::Name).toStdString());
        return texts;
    };
    // The speaker columns' line 1 is the MCU offered to each speaker.
    auto lineOf = [&](ControlId column, int line) {
        std::istringstream in(f.Find<RichTextBox>(column)->Text());
        std::string text;
        for (int i = 0; i <= line; ++i) std::getline(in, text);
        return text;
    };
    EXPECT_EQ(rowText(0),
              (std::vector<std::string>{"MCU", "New version", lineOf(C::MasterColumn, 1),
                                        lineOf(C::SlaveColumn, 1)}));
    // Guards the comparison above, which would also hold if the cell and the column's line were
    // both empty.
    EXPECT_FALSE(rowText(0)[2].empty());
    // The rows checked fit a new and a current version for each of three parts, followed by the
    // region: 2 * 3 + 1 = 7 rows.
    EXPECT_EQ(rowText(3)[0], "DSP");
    EXPECT_EQ(rowText(3)[1], "Current version");
    EXPECT_EQ(rowText(4)[0], "Wi-Fi");
    EXPECT_EQ(rowText(6)[0], "Country or region:");
    EXPECT_EQ(cells->columnDescription(2).toStdString(), "MASTER");
    EXPECT_EQ(cells->columnDescription(3).toStdString(), "SLAVE");
    // A cell knows its place and its header, and the table finds it among its children.
    QAccessibleInterface* cell = cells->cellAt(1, 3);
    QAccessibleTableCellInterface* place = cell->tableCellInterface();
    ASSERT_NE(place, nullptr);
    // Rows and columns count from 0 and leave out the headers, so the cell fetched with (1, 3)
    // reports just these numbers.
    EXPECT_EQ(place->rowIndex(), 1);
    EXPECT_EQ(place->columnIndex(), 3);
    EXPECT_EQ(place->columnHeaderCells().at(0)->text(QAccessible::Name).toStdString(), "SLAVE");
    // Compared by pointer, so the table has to hand out the same cell object by place and by child
    // index.
    EXPECT_EQ(table->child(table->indexOfChild(cell)), cell);
    EXPECT_EQ(cell->parent(), table);

    ShowPreviewPage(*f.session, WizardPage::Guide1, 0);
    // The interface fetched before the page change is asked again: it must outlive the change and
    // work out its visibility at the time of the call.
    EXPECT_TRUE(table->state().invisible);
}

TEST(Accessibility, AnAlertIsAnAlertMessageNamedByItsHeadline) {
    WindowFixture f(false);
    ShowPreviewPage(*f.session, WizardPage::WifiReboot, 0x07);
    // The callback runs while the alert is open; the dialog is read there and not kept for later.
    RaisePreviewAlert(
        *f.session, AlertKind::WiFiConnectionLost,
        [&](AlertDlg& d) {
            const Read read = ReadOut(&d);
            EXPECT_EQ(read.role, QAccessible::AlertMessage);
            EXPECT_EQ(read.name, "Wi-Fi connection lost");
            EXPECT_NE(read.description.find("Please improve your network connection"),
                      std::string::npos);
            // The button's label differs between kinds of alert, so its name is compared with the
            // text it shows at the moment.
            EXPECT_EQ(ReadOut(d.ok).name, d.ok->text().toStdString());
        },
        2);
}

}  // namespace
}  // namespace tarn
