/*
 * Turns the wizard's step index, status list and version table into formatted text boxes on the
 * client widget. The constructor makes the boxes with their first texts; later calls replace a
 * text and then rebuild its look, because setting a text drops the colours and line heights it
 * had. Formatting goes from the general to the particular: a plain look for the whole box first,
 * then the highlights. The check marks come from outside through a public array, and null entries
 * in it are skipped.
 */
#include "ui/status_panel.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <iterator>

#include "ui/panel_style.h"
#include "wizard/page_content.h"
#include "wizard/window_texts.h"

namespace tarn {

const QColor StatusPanel::kStepGray(120, 120, 120);

namespace {

void Colour(RichTextBox* box, int first, int last, const QColor& colour) {
    box->FormatLines(first, last, [&](QTextCharFormat& f) { f.setForeground(colour); });
}

}  // namespace

StatusPanel::StatusPanel(QWidget* client, const WindowFonts& fonts, bool large, MapRect map)
    : large_(large) {
    auto make = [&](ControlId id, const QFont& font, Qt::Alignment align, const Box& place,
                    const std::string& text) {
        auto* box = new RichTextBox(client, id, font, align);
        box->setGeometry(map(place));
        box->SetText(text);
        box->show();
        return box;
    };
    stepStrip =
        make(ControlId::StepStrip, fonts.small, Qt::AlignRight, layout::kStepStrip, kStepStripText);
    names = make(ControlId::NamesColumn, fonts.small, Qt::AlignLeft, layout::kNamesColumn,
                 VersionNamesColumn(""));
    labels = make(ControlId::LabelsColumn, fonts.smallBold, Qt::AlignLeft, layout::kLabelsColumn,
                  kLabelsPlaceholder);
    master = make(ControlId::MasterColumn, fonts.smallBold, Qt::AlignLeft, layout::kMasterColumn,
                  kMasterPlaceholder);
    slave = make(ControlId::SlaveColumn, fonts.smallBold, Qt::AlignLeft, layout::kSlaveColumn,
                 kSlavePlaceholder);
    statusList = make(ControlId::StatusList, fonts.text, Qt::AlignLeft, layout::kStatusList,
                      kStatusListInitial);
    updateNote = make(ControlId::UpdateNote, fonts.small, Qt::AlignLeft,
                      large ? layout::kUpdateNoteLarge : layout::kUpdateNote, kUpdateNote);
    stepStrip->setAccessibleName(QStringLiteral("Step"));
    names->setAccessibleName(QStringLiteral("Versions: speaker and items"));
    labels->setAccessibleName(QStringLiteral("Versions: offered and installed"));
    master->setAccessibleName(QStringLiteral("Versions: master speaker"));
    slave->setAccessibleName(QStringLiteral("Versions: slave speaker"));
    statusList->setAccessibleName(QStringLiteral("Update status"));
    updateNote->setAccessibleName(QStringLiteral("Update note"));
    versionTable = new VersionTableObject(client, {names, labels, master, slave});
    // Comes last because it formats the boxes made above.
    ResetPanelColours(WizardPage::Guide0);
}

void StatusPanel::ApplySize(RichTextBox* box, int twips) {
    // Twenty twips make a point, so 220 twips are 11 points before scaling.
    const double points = ScaledTwips(twips, box->Scale(large_)) / 20.0;
    box->FormatLines(0, -1, [&](QTextCharFormat& f) {
        f.setFontPointSize(points);
        f.setFontWeight(QFont::Normal);
        f.setForeground(Qt::black);
    });
}

void StatusPanel::ShowStepStrip(int index) {
    stepStrip->show();
    // The strip marks the step by its look alone; the name says it, and a screen reader hears
    // the new name.
    const auto steps = std::count_if(std::begin(kStepStripText), std::end(kStepStripText),
                                     [](char c) { return c >= '1' && c <= '9'; });
    stepStrip->setAccessibleName(QStringLiteral("Step %1 of %2").arg(index + 1).arg(steps));
    stepStrip->FormatLines(0, -1, [](QTextCharFormat& f) {
        f.setFontFamilies({QStringLiteral("Segoe UI")});
        f.setFontWeight(QFont::Normal);
        f.setFontItalic(false);
        f.setFontUnderline(false);
        f.setForeground(kStepGray);
    });
    // Each step takes four characters of the strip, its digit first: index 2 marks the character
    // at position 8.
    stepStrip->FormatChars(4 * index, 4 * index + 1, [](QTextCharFormat& f) {
        f.setFontWeight(QFont::Bold);
        f.setFontUnderline(true);
        f.setForeground(kAccentBlue);
    });
}

void StatusPanel::ShowStatusList(const StatusListModel& model) {
    const double s = statusList->Scale(large_);
    statusList->SetText(model.text);
    Colour(statusList, 0, -1, kStepGray);
    // The new text has no exact heights yet, so each line gets one. The taller first line has to
    // follow this loop, which would otherwise overwrite it.
    for (int line = 0; line < statusList->LineCount(); ++line)
        statusList->SetLineTwips(line, ScaledTwips(kStatusLineTwips, s));
    if (model.tallFirstLine) statusList->SetLineTwips(0, ScaledTwips(kStatusTallFirstLineTwips, s));
    Colour(statusList, 0, model.currentLine, kAccentBlue);
    statusList->SetIndentTwips(0, -1, 0);
    // Without this test, a count of 0 would pass -1 as the last line, which means to the end, and
    // indent the whole list.
    if (model.indentedLines > 0)
        statusList->SetIndentTwips(0, model.indentedLines - 1, ScaledTwips(kStatusIndentTwips, s));
    // The marks are placed from the finished layout, so this follows the text, heights and
    // indents.
    AlignCheckMarks();
    // This shows marks but hides none; those beyond the count stay as they were until HideAll.
    for (int i = 0; i < model.checkMarks && i < 5; ++i)
        if (checkMarks[i]) checkMarks[i]->show();
    statusList->show();
}

void StatusPanel::AlignCheckMarks() {
    // Each mark keeps its column but stands with its middle on the middle of its line's
    // letters (half the x-height above the baseline), wherever the face puts the baseline.
    QTextDocument* document = statusList->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // The control lays its text out only when it is next painted; the marks need it now.
    document->setTextWidth(statusList->viewport()->width());
    layout->documentSize();
    // QWidget::move takes coordinates of the parent, so the viewport's corner is mapped to the
    // list's parent. This fits marks that have the same parent as the list.
    const QPoint origin = statusList->viewport()->mapTo(statusList->parentWidget(), QPoint(0, 0));
    for (int line = 0; line < 5; ++line) {
        QLabel* mark = checkMarks[line];
        const QTextBlock block = document->findBlockByNumber(line);
        if (!mark || !block.isValid()) continue;
        const QRectF place = layout->blockBoundingRect(block);  // lays the block out first
        if (block.layout()->lineCount() == 0) continue;
        const QTextLine text = block.layout()->lineAt(0);
        const QFontMetricsF metrics(block.charFormat().font(), statusList->viewport());
        // With the block at 40, its first line at 0 in it and an ascent of 15, the baseline is at
        // 55. An x-height of 8 puts the middle at 51, and a mark 16 high then starts at 43, plus
        // the viewport's offset. A wrapped line is measured by its first row.
        const double baseline = place.top() + text.y() + text.ascent();
        const double middle = origin.y() + baseline - metrics.xHeight() / 2;
        const double height = mark->pixmap().deviceIndependentSize().height();
        mark->move(mark->x(), static_cast<int>(std::lround(middle - height / 2.0)));
    }
}

// The names column keeps its text here and only has its look reset; SetNamesColumn changes the
// text.
void StatusPanel::ShowVersionTable(const VersionTableModel& model, WizardPage page) {
    ApplySize(names, 220);
    labels->SetText(model.labels);
    master->SetText(model.master);
    slave->SetText(model.slave);
    // The columns' own font is bold. ApplySize makes them regular, so that the bold of the
    // highlighted lines stands out.
    for (RichTextBox* column : {labels, master, slave}) ApplySize(column, 220);
    auto highlight = [](RichTextBox* box, int line) {
        box->FormatLines(line, line, [](QTextCharFormat& f) {
            f.setFontWeight(QFont::Bold);
            f.setForeground(kAccentBlue);
        });
    };
    for (int line : model.labelsHighlighted) highlight(labels, line);
    for (int line : model.speakerHighlighted) {
        highlight(master, line);
        highlight(slave, line);
    }
    // Follows the font changes because an exact line height places its text by the metrics of the
    // line's current font.
    SetVersionTableSpacing(page);
    for (RichTextBox* column : {names, labels, master, slave}) column->show();
}

void StatusPanel::SetNamesColumn(const std::string& text, WizardPage page) {
    names->SetText(text);
    // Replacing the text loses its exact line heights, so the spacing is set again.
    SetVersionTableSpacing(page);
}

void StatusPanel::ResetPanelColours(WizardPage page) {
    for (RichTextBox* box : {names, labels, master, slave, statusList, updateNote})
        Colour(box, 0, -1, Qt::black);
    const double s = updateNote->Scale(large_);
    // Before scaling, the note's first line is 27 points high (540 / 20) and its second 14.
    updateNote->SetLineTwips(0, ScaledTwips(540, s));
    updateNote->SetLineTwips(1, ScaledTwips(280, s));
    SetVersionTableSpacing(page);
}

// Heights depend on the column, the line and the page. Master and slave use the same column kind,
// so equal line numbers get equal heights in both and their rows stay level.
void StatusPanel::SetVersionTableSpacing(WizardPage page) {
    auto space = [&](RichTextBox* box, VersionColumn column) {
        const double s = box->Scale(large_);
        for (int line = 0; line < box->LineCount(); ++line)
            box->SetLineTwips(line, ScaledTwips(VersionLineTwips(column, line, page), s));
    };
    space(names, VersionColumn::Names);
    space(labels, VersionColumn::Labels);
    space(master, VersionColumn::Speaker);
    space(slave, VersionColumn::Speaker);
}

void StatusPanel::HideAll() {
    for (RichTextBox* box : {stepStrip, names, labels, master, slave, statusList, updateNote})
        box->hide();
    for (QLabel* mark : checkMarks)
        if (mark) mark->hide();
}

}  // namespace tarn
