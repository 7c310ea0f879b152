/*
 * Checks that control characters in text bound for a terminal come out as visible escapes, first
 * through the function that takes a whole string, then through the stream buffer that escapes text
 * as it passes to another buffer. Both must agree, however the text is cut into writes.
 */
#include "common/terminal_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

namespace tarn {
namespace {

TEST(TerminalText, ControlCharactersBecomeVisibleEscapes) {
    struct Case {
        const char* name;
        // A std::string rather than a C string, because the NUL case has to carry a zero byte in
        // its middle.
        std::string in;
        bool keepLineBreaks;
        std::string out;
    };
    // Some literals are split because a hex escape takes every hex digit after it: "\x9b2J" would
    // read the 2 as part of the escape.
    const Case cases[] = {
        {"plain", "Living room 1.2.3", false, "Living room 1.2.3"},
        {"title escape", "x\x1b]0;pwned\x07y", false, "x\\x1b]0;pwned\\x07y"},
        {"clear screen", "\x1b[2J\x1b[H", false, "\\x1b[2J\\x1b[H"},
        {"carriage return", "ok\rfake", false, "ok\\x0dfake"},
        {"line break escaped", "a\nb", false, "a\\x0ab"},
        {"line break kept", "a\nb\tc", true, "a\nb\\x09c"},
        {"DEL", "a\x7f", false, "a\\x7f"},
        {"C1 CSI in UTF-8",
         "a\xc2\x9b"
         "2J",
         false, "a\\u009b2J"},
        {"C1 OSC in UTF-8",
         "\xc2\x9d"
         "0;t",
         false, "\\u009d0;t"},
        {"other UTF-8 stays", "Caf\xc3\xa9 \xc2\xa0\xe6\x97\xa5", false,
         "Caf\xc3\xa9 \xc2\xa0\xe6\x97\xa5"},
        {"lone lead byte at the end", "a\xc2", false, "a\xc2"},
        {"NUL", std::string("a\0b", 3), false, "a\\x00b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeControlChars(c.in, c.keepLineBreaks), c.out) << c.name;
}

// A stream written in pieces, as standard error is (flushed after every output), comes out as
// if the whole text had been escaped at once, a C1 pair split between two writes included.
TEST(TerminalText, AnEscapingStreamPassesTextOnEscaped) {
    std::stringbuf sink;
    {
        // The inner scope ends the escaping buffer before the sink is read, so text still held
        // back would have to show up by then.
        ControlEscapingBuffer escaping(&sink);
        std::ostream err(&escaping);
        err << std::unitbuf << "tarn-update: settings: key \""
            << "\x1b[2J"
            << "\": unknown\n";
        // The bytes c2 9b encode U+009B. The first write ends after c2, so the buffer can't decide
        // on that byte until the next write brings 9b.
        err << "a\xc2"
            << "\x9b"
            << "b " << 42 << '\r' << "\n";
        err << "tail without a line break";
    }
    EXPECT_EQ(sink.str(),
              "tarn-update: settings: key \"\\x1b[2J\": unknown\na\\u009bb 42\\x0d\n"
              "tail without a line break");
}

}  // namespace
}  // namespace tarn
