#include "ui/rich_text_box.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <algorithm>
#include <utility>
#include <vector>

#include "ui/design_canvas.h"

namespace tarn {

RichTextBox::RichTextBox(QWidget* parent, ControlId id, const QFont& font, Qt::Alignment alignment)
    : QTextEdit(parent), alignment_(alignment) {
    setObjectName(ObjectName(id));
    setFont(font);
    setFrameStyle(QFrame::NoFrame);
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    // Mouse events go to the widget underneath, as if the text were painted on it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    document()->setDefaultFont(font);
}

void RichTextBox::SetText(const std::string& text) {
    clear();
    document()->setDocumentMargin(1);  // also drops the room above the first line
    QTextCursor cursor(document());
    QTextCharFormat format;
    format.setFont(font());
    format.setForeground(Qt::black);
    QTextBlockFormat block;
    block.setAlignment(alignment_);
    cursor.setBlockFormat(block);
    // An empty line has no characters to carry a format, so the block itself must hold the font.
    cursor.setBlockCharFormat(format);
    // Empty parts are kept, so "a", an empty line and "b" give three blocks and line numbers match
    // the text. An empty text still gives one block.
    const QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) cursor.insertBlock(block, format);
        cursor.insertText(lines[i], format);
    }
    // The view starts at the first line, whatever the caret did while the text was written.
    moveCursor(QTextCursor::Start);
    // A screen reader reads the text as it stands.
    setAccessibleDescription(QString::fromStdString(text));
}

std::string RichTextBox::Text() const {
    return toPlainText().toStdString();
}

int RichTextBox::LineCount() const {
    return document()->blockCount();
}

void RichTextBox::ForBlocks(int first, int last, const std::function<void(QTextCursor&)>& change) {
    const int count = LineCount();
    // A negative or too large last line means the final one: with five lines, -1 and 9 both become
    // 4. Callers that compute last must therefore not let it reach -1 when they mean no lines.
    if (last < 0 || last >= count) last = count - 1;
    for (int line = first; line <= last; ++line) {
        QTextBlock block = document()->findBlockByNumber(line);
        if (!block.isValid()) continue;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        change(cursor);
    }
}

void RichTextBox::FormatLines(int first, int last,
                              const std::function<void(QTextCharFormat&)>& change) {
    ForBlocks(first, last, [&](QTextCursor& cursor) {
        // Per fragment, so that only the named properties change; the ranges are taken first
        // because formatting splits and merges the fragments.
        std::vector<std::pair<int, int>> pieces;
        const QTextBlock block = cursor.block();
        for (auto it = block.begin(); !it.atEnd(); ++it)
            pieces.emplace_back(it.fragment().position(), it.fragment().length());
        for (const auto& [position, length] : pieces) {
            QTextCursor piece(document());
            piece.setPosition(position);
            piece.setPosition(position + length, QTextCursor::KeepAnchor);
            QTextCharFormat format = CharFormat(position);
            change(format);
            piece.setCharFormat(format);
        }
        // The block's own format is changed as well, so that an empty line, which has no
        // fragments, takes the change too.
        QTextCharFormat blockFormat = cursor.blockCharFormat();
        change(blockFormat);
        cursor.setBlockCharFormat(blockFormat);
    });
}

void RichTextBox::FormatChars(int from, int to,
                              const std::function<void(QTextCharFormat&)>& change) {
    // One character at a time, so that each keeps the properties that change leaves alone. With
    // from equal to to, nothing happens.
    for (int position = from; position < to; ++position) {
        QTextCursor piece(document());
        piece.setPosition(position);
        piece.setPosition(position + 1, QTextCursor::KeepAnchor);
        QTextCharFormat format = CharFormat(position);
        change(format);
        piece.setCharFormat(format);
    }
}

namespace {

// How far below Qt's place an exact paragraph's baselines go: 0 for other paragraphs.
constexpr int kBaselineDropProperty = QTextFormat::UserProperty + 1;

double BaselineDrop(const QTextBlock& block) {
    return block.blockFormat().doubleProperty(kBaselineDropProperty);
}

}  // namespace

// Moves each paragraph by the change of drop from the one before. Qt keeps the larger of a
// paragraph's bottom margin and the next one's top margin, so both get the same gap, which may
// be negative; the last paragraph gives its drop back below it.
void SpaceExactParagraphs(QTextDocument& document) {
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        const QTextBlock next = block.next();
        const double drop = BaselineDrop(block);
        QTextBlockFormat format = block.blockFormat();
        // The first paragraph's drop is in the frame's top margin: Qt drops its own.
        const double top =
            block == document.firstBlock() ? 0 : drop - BaselineDrop(block.previous());
        const double bottom = next.isValid() ? BaselineDrop(next) - drop : -drop;
        if (format.topMargin() == top && format.bottomMargin() == bottom) continue;
        format.setTopMargin(top);
        format.setBottomMargin(bottom);
        QTextCursor(block).setBlockFormat(format);
    }
}

void SetExactLineHeight(QTextCursor& cursor, double pixels, const QFont& font,
                        QPaintDevice* device) {
    const QFontMetricsF metrics(font, device);
    // Where the line is taller than five descents, its text stands a descent above its bottom;
    // Qt puts it at four fifths of the line, so the paragraph is moved down by the difference.
    const double inner = 5 * metrics.descent();
    const double room = std::max(0.0, pixels - inner);
    QTextBlockFormat format = cursor.blockFormat();
    format.setLineHeight(pixels, QTextBlockFormat::FixedHeight);
    format.setProperty(kBaselineDropProperty, 0.2 * room);
    QTextDocument* document = cursor.document();
    if (cursor.block() == document->firstBlock()) {
        // Where the tallest letters reach above the line, the first line is moved down just so
        // far that their tops are not cut off.
        const double tallest = -metrics.tightBoundingRect(QStringLiteral("Hdlbfk")).top();
        const double above = std::max(0.0, metrics.leading()) + tallest - 0.8 * (pixels - room);
        QTextFrame* root = document->rootFrame();
        QTextFrameFormat frame = root->frameFormat();
        frame.setTopMargin(document->documentMargin() + std::max(room, above) - 0.8 * room);
        root->setFrameFormat(frame);
    }
    cursor.setBlockFormat(format);
    SpaceExactParagraphs(*document);
}

double ExactLineHeight(const QTextCursor& cursor) {
    return cursor.blockFormat().lineHeight();
}

void RichTextBox::SetLineTwips(int line, int scaledTwips) {
    // A twip is 1/1440 inch, so 300 twips at 96 dots per inch are 20 pixels.
    const double pixels = TwipsToPixels(scaledTwips, Dpi());
    const QFont font = LineFormat(line).font();
    ForBlocks(line, line,
              [&](QTextCursor& cursor) { SetExactLineHeight(cursor, pixels, font, viewport()); });
}

void RichTextBox::SetIndentTwips(int first, int last, int scaledTwips) {
    const double pixels = TwipsToPixels(scaledTwips, Dpi());
    ForBlocks(first, last, [&](QTextCursor& cursor) {
        QTextBlockFormat format = cursor.blockFormat();
        format.setLeftMargin(pixels);
        cursor.setBlockFormat(format);
    });
}

int RichTextBox::Dpi() const {
    return logicalDpiY();
}

double RichTextBox::Scale(bool large) const {
    return TypeScale(Dpi(), large);
}

QTextCharFormat RichTextBox::CharFormat(int position) const {
    QTextCursor cursor(document());
    // Qt reports the format of the character before the cursor, so the cursor goes just behind the
    // wanted one: position 5 for character 4.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

QTextCharFormat RichTextBox::LineFormat(int line) const {
    const QTextBlock block = document()->findBlockByNumber(line);
    return CharFormat(block.position());
}

double RichTextBox::ExactLineHeightOf(int line) const {
    return ExactLineHeight(QTextCursor(document()->findBlockByNumber(line)));
}

QTextBlockFormat RichTextBox::BlockFormat(int line) const {
    return document()->findBlockByNumber(line).blockFormat();
}

}  // namespace tarn
