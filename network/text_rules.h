#pragma once

#include <string>
#include <string_view>

namespace tarn {

// How the network code cuts the texts it reads (pages, tool output): positions count code
// units from 0, a failed search gives -1, and cutting a piece is clamped to the text. Pages
// are kept as UTF-16 so positions match those of the device's own tooling.

template <class Char>
int Find(const std::basic_string<Char>& text, std::basic_string_view<Char> piece, int from = 0) {
    if (from < 0) from = 0;
    auto pos = text.find(piece.data(), static_cast<std::size_t>(from), piece.size());
    return pos == std::basic_string<Char>::npos ? -1 : static_cast<int>(pos);
}

template <class Char>
int FindLast(const std::basic_string<Char>& text, std::basic_string_view<Char> piece) {
    auto pos = text.rfind(piece.data(), std::basic_string<Char>::npos, piece.size());
    return pos == std::basic_string<Char>::npos ? -1 : static_cast<int>(pos);
}

template <class Char>
bool Contains(const std::basic_string<Char>& text, std::basic_string_view<Char> piece) {
    return Find(text, piece) >= 0;
}

// The n code units that start at p: p below 0 counts as 0, n below 0 gives the empty text,
// and the piece stops at the end of the text.
template <class Char>
std::basic_string<Char> Mid(const std::basic_string<Char>& text, int p, int n) {
    if (p < 0) p = 0;
    if (n <= 0 || static_cast<std::size_t>(p) >= text.size()) return {};
    return text.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(n));
}

// The text from p to the end.
template <class Char>
std::basic_string<Char> Tail(const std::basic_string<Char>& text, int p) {
    if (p < 0) p = 0;
    if (static_cast<std::size_t>(p) >= text.size()) return {};
    return text.substr(static_cast<std::size_t>(p));
}

// Shorthands for the two kinds of text in use.
inline int Find(const std::string& text, std::string_view piece) {
    return Find<char>(text, piece);
}
inline int Find(const std::u16string& text, std::u16string_view piece) {
    return Find<char16_t>(text, piece);
}
inline bool Contains(const std::string& text, std::string_view piece) {
    return Find(text, piece) >= 0;
}
inline bool Contains(const std::u16string& text, std::u16string_view piece) {
    return Find(text, piece) >= 0;
}

}  // namespace tarn
