#pragma once

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <functional>
#include <string>

#include "ui/control_ids.h"

namespace tarn {

// Gives every line of the paragraph at `cursor`, wrapped ones too, an exact height of `pixels`
// with its text standing on the bottom of the line, less the font's descent, as exact line
// spacing does elsewhere (a line lower than five descents keeps Qt's place for its text).
// Paragraphs given their heights before keep theirs; the spacing of the whole document is
// brought up to date.
void SetExactLineHeight(QTextCursor& cursor, double pixels, const QFont& font,
                        QPaintDevice* device);
// Brings the spacing up to date after paragraphs were added behind exact ones.
void SpaceExactParagraphs(QTextDocument& document);
// The exact height the paragraph at `cursor` was given.
double ExactLineHeight(const QTextCursor& cursor);

class RichTextBox : public QTextEdit {
  public:
    RichTextBox(QWidget* parent, ControlId id, const QFont& font, Qt::Alignment alignment);

    // Replaces the whole text; every character takes the control's font, regular and black.
    void SetText(const std::string& text);
    std::string Text() const;
    int LineCount() const;

    // Changes the character format of lines first to last (inclusive; -1 = to the end).
    void FormatLines(int first, int last, const std::function<void(QTextCharFormat&)>& change);
    // Changes the character format of the characters [from, to) of the whole text.
    void FormatChars(int from, int to, const std::function<void(QTextCharFormat&)>& change);

    // Exact line height and start indent, in twips already multiplied by the type scale.
    void SetLineTwips(int line, int scaledTwips);
    void SetIndentTwips(int first, int last, int scaledTwips);

    // The type scale of this control's screen and layout.
    double Scale(bool large) const;
    int Dpi() const;

    // What the line shows, for tests: colour, bold and underline of its first character, and
    // its exact height and indent in pixels.
    QTextCharFormat LineFormat(int line) const;
    QTextCharFormat CharFormat(int position) const;
    QTextBlockFormat BlockFormat(int line) const;
    double ExactLineHeightOf(int line) const;

  private:
    void ForBlocks(int first, int last, const std::function<void(QTextCursor&)>& change);
    Qt::Alignment alignment_;
};

}  // namespace tarn
