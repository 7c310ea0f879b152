// Every text the window and its alerts show keeps to the lines it was drawn for, stays inside its
// box and needs no scrolling, in both layouts: status lists of every family and page, version
// columns of pages 8 and 15 for every mask, every alert kind and every region picker entry.
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>

#include "tests/ui/ui_fixture.h"
#include "ui/drop_down_list.h"
#include "ui/rich_text_box.h"

namespace tarn {
namespace {

// How one text box lays out its text.
struct Fit {
    std::vector<int> linesPerParagraph;
    double rightmost = 0;  // right end of the widest line, viewport pixels
    double top = 1e9;      // top of the first line's letters, viewport pixels
    double bottom = 0;     // bottom of the last line's letters, viewport pixels
    double room = 0;       // viewport width
    double height = 0;     // viewport height
    int scrolledTo = 0;
};

Fit Measure(QTextEdit* box) {
    Fit fit;
    QTextDocument* document = box->document();
    document->setTextWidth(box->viewport()->width());
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* lines = block.layout();
        fit.linesPerParagraph.push_back(lines->lineCount());
        const QRectF place = layout->blockBoundingRect(block);
        // An empty paragraph (a text that ends with a line break) has no fragment to ask.
        const QFontMetricsF metrics(block.begin().atEnd()
                                        ? block.charFormat().font()
                                        : block.begin().fragment().charFormat().font());
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            fit.rightmost =
                std::max(fit.rightmost, place.left() + line.x() + line.naturalTextWidth());
            // The letters, not the line's box: exact line heights may leave the box a little
            // taller than the control without cutting any letter.
            const double baseline = place.top() + line.y() + line.ascent();
            fit.top = std::min(fit.top, baseline - metrics.capHeight());
            fit.bottom = std::max(fit.bottom, baseline + line.descent());
        }
    }
    fit.room = box->viewport()->width();
    fit.height = box->viewport()->height();
    fit.scrolledTo = box->verticalScrollBar()->value();
    return fit;
}

// Each paragraph on exactly one line, inside the box, nothing to scroll.
void ExpectOneLineEach(QTextEdit* box, const std::string& where) {
    const Fit fit = Measure(box);
    for (size_t i = 0; i < fit.linesPerParagraph.size(); ++i)
        EXPECT_EQ(fit.linesPerParagraph[i], 1)
            << where << ": line " << i << " \""
            << box->document()->findBlockByNumber(static_cast<int>(i)).text().toStdString()
            << "\" wraps";
    EXPECT_LE(fit.rightmost, fit.room) << where;
    EXPECT_GE(fit.top, 0) << where << ": the first line is cut above";
    EXPECT_LE(fit.bottom, fit.height) << where << ": the last line falls out of view";
    EXPECT_EQ(fit.scrolledTo, 0) << where << ": the view does not start at the top";
}

class TextFit : public ::testing::TestWithParam<bool> {};

TEST_P(TextFit, StatusListOfEveryFamilyAndPage) {
    const bool large = GetParam();
    WindowFixture f(large);
    auto* list = f.Find<RichTextBox>(C::StatusList);
    ASSERT_NE(list, nullptr);
    const VerificationFlags verifying{1, 1, 1, 1, 1};
    const VerificationFlags updating{};
    const VerificationFlags unverified{0, 0, 0, 0, 0};
    for (const int mask : {0x07, 0x03, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}) {
        for (int page = 9; page <= 14; ++page) {
            for (const VerificationFlags& flags : {verifying, updating, unverified}) {
                f.subsystems.flags = flags;
                ShowPreviewPage(*f.session, PageNumbered(page), mask);
                ExpectOneLineEach(list, "mask " + std::to_string(mask) + " page " +
                                            std::to_string(page) + " statusEvent " +
                                            std::to_string(flags.statusEvent) + " mcuVerified " +
                                            std::to_string(flags.mcuVerified));
                ASSERT_EQ(list->LineCount(), 5);
            }
        }
    }
}

TEST_P(TextFit, CheckMarksStandCentredOnTheirLines) {
    const bool large = GetParam();
    WindowFixture f(large);
    auto* list = f.Find<RichTextBox>(C::StatusList);
    ShowPreviewPage(*f.session, WizardPage::UpgradeComplete, 0x03);
    QAbstractTextDocumentLayout* layout = list->document()->documentLayout();
    for (int line = 0; line < 5; ++line) {
        QLabel* mark = f.window().checkMarks[line];
        ASSERT_TRUE(mark->isVisible());
        const QTextBlock block = list->document()->findBlockByNumber(line);
        const QRectF place = layout->blockBoundingRect(block);
        const QTextLine text = block.layout()->lineAt(0);
        // The middle of the letters (half the x-height above the baseline) in window pixels.
        const QFontMetricsF metrics(block.charFormat().font());
        const double baseline = place.top() + text.y() + text.ascent();
        const double letters = list->viewport()->mapTo(&f.window(), QPoint(0, 0)).y() + baseline -
                               metrics.xHeight() / 2;
        const QRect markRect =
            mark->geometry().translated(mark->parentWidget()->mapTo(&f.window(), QPoint(0, 0)));
        const double markMiddle =
            markRect.top() + mark->pixmap().deviceIndependentSize().height() / 2.0;
        EXPECT_NEAR(markMiddle, letters, large ? 3.0 : 2.0) << "line " << line;
        // And left of the text, not over it.
        EXPECT_LE(markRect.left() + mark->pixmap().deviceIndependentSize().width(),
                  list->viewport()->mapTo(&f.window(), QPoint(0, 0)).x() + place.left() + text.x())
            << "line " << line;
    }
}

TEST_P(TextFit, VersionColumnsOfEveryMaskOnPages8And15) {
    const bool large = GetParam();
    WindowFixture f(large);
    for (const int page : {8, 15}) {
        for (int mask = 0; mask < 8; ++mask) {
            ShowPreviewPage(*f.session, PageNumbered(page),
                            mask == 0 ? 0 : (mask & 3) | (mask & 4 ? 0x08 : 0));
            for (ControlId column :
                 {C::NamesColumn, C::LabelsColumn, C::MasterColumn, C::SlaveColumn}) {
                auto* box = f.Find<RichTextBox>(column);
                ASSERT_NE(box, nullptr);
                ExpectOneLineEach(box, "page " + std::to_string(page) + " mask " +
                                           std::to_string(mask) + " column " +
                                           std::to_string(ControlNumber(column)));
            }
        }
    }
}

TEST_P(TextFit, EveryRegionPickerEntryShowsWhole) {
    const bool large = GetParam();
    WindowFixture f(large);
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x07);
    auto* picker = f.Find<DropDownList>(C::RegionPicker);
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->count(), 3);
    const QFontMetricsF metrics(picker->ItemFont());
    for (int i = 0; i < picker->count(); ++i) {
        const QString entry = picker->itemText(i);
        EXPECT_LE(metrics.horizontalAdvance(entry), picker->TextRect().width())
            << entry.toStdString() << " is cut in the field";
        EXPECT_LE(metrics.horizontalAdvance(entry), picker->width() - 2)
            << entry.toStdString() << " is cut in the list";
    }
}

TEST_P(TextFit, EveryAlertShowsItsWholeMessageFromTheTop) {
    const bool large = GetParam();
    WindowFixture f(large);
    ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x07);
    for (const AlertKind kind : kAllAlertKinds) {
        const std::string where = "alert " + std::to_string(static_cast<int>(kind));
        const bool shown = RaisePreviewAlert(
            *f.session, kind,
            [&](AlertDlg& alert) {
                const Fit fit = Measure(alert.message);
                ASSERT_FALSE(fit.linesPerParagraph.empty()) << where;
                EXPECT_EQ(fit.linesPerParagraph[0], 1) << where << ": the headline wraps";
                EXPECT_LE(fit.rightmost, fit.room) << where;
                EXPECT_LE(fit.bottom, fit.height) << where << ": the message is cut";
                EXPECT_EQ(fit.scrolledTo, 0) << where << ": the view does not start at the top";
                // Letters cut by the top edge leave dark pixels on the message's first row.
                const QImage seen = alert.message->viewport()->grab().toImage();
                int dark = 0;
                for (int x = 0; x < seen.width(); ++x) dark += qGray(seen.pixel(x, 0)) < 160;
                EXPECT_EQ(dark, 0) << where << ": the headline's top is cut";
            },
            kind == AlertKind::SpeakerChoice || kind == AlertKind::RegionConflict ? 1 : 2);
        EXPECT_TRUE(shown) << where;
        ShowPreviewPage(*f.session, WizardPage::VersionCompare, 0x07);
    }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, TextFit, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return caseInfo.param ? "large" : "normal"; });

}  // namespace
}  // namespace tarn
