/*
 * Turns control characters into visible escapes, for whole strings and, through the stream buffer,
 * for streamed output. The buffer sets up no put area, so single characters arrive by overflow and
 * blocks by xsputn; both collect in pending_ until a line break or a flush makes sync escape and
 * forward them.
 */
#include "common/terminal_text.h"

#include <cstdio>

namespace tarn {

std::string EscapeControlChars(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char escaped[8];
        if (byte == '\n' && keepLineBreaks) {
            out += '\n';
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080..U+009F in UTF-8: terminals take U+009B as CSI, U+009D as OSC.
            std::snprintf(escaped, sizeof escaped, "\\u%04x",
                          static_cast<unsigned char>(text[i + 1]));
            out += escaped;
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

ControlEscapingBuffer::int_type ControlEscapingBuffer::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char byte = traits_type::to_char_type(ch);
    xsputn(&byte, 1);
    return ch;
}

std::streamsize ControlEscapingBuffer::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<std::size_t>(count));
    // A line break sends out what is pending, including text after the break; text without one
    // waits for a flush.
    if (pending_.find('\n') != std::string::npos && sync() != 0) return 0;
    return count;
}

int ControlEscapingBuffer::sync() {
    // A lead byte of a C1 control waits for its second byte, so the pair is seen whole.
    std::size_t whole = pending_.size();
    if (whole > 0 && static_cast<unsigned char>(pending_.back()) == 0xC2) --whole;
    const std::string out = EscapeControlChars(std::string_view(pending_).substr(0, whole), true);
    pending_.erase(0, whole);
    if (next_->sputn(out.data(), static_cast<std::streamsize>(out.size())) !=
        static_cast<std::streamsize>(out.size()))
        return -1;
    return next_->pubsync();
}

}  // namespace tarn
