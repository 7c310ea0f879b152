#pragma once

#include <QColor>
#include <QTextEdit>
#include <functional>
#include <string>

namespace tarn {

// A borderless multi-line text with per-character colour, bold and underline, an exact height
// and a start indent per line (one line per paragraph), on a transparent background; the user
// can neither select nor edit it, and clicks fall through to the window.
class RichTextBox : public QTextEdit {
  public:
    RichTextBox(QWidget* parent, int id, const QFont& font, Qt::Alignment alignment);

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

  private:
    void ForBlocks(int first, int last, const std::function<void(QTextCursor&)>& change);
    Qt::Alignment alignment_;
};

}  // namespace tarn
