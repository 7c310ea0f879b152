#pragma once

#include <streambuf>
#include <string>
#include <string_view>

namespace tarn {

// Makes text from outside (speaker names, versions, addresses, server texts) inert on a
// terminal: C0 controls, DEL and the C1 controls U+0080 to U+009F become visible escapes
// ("\x1b", "\u009b"), so no text can move the cursor, clear the screen or set the title.
// With `keepLineBreaks` a '\n' stays a line break (texts of our own pages). Other bytes,
// valid UTF-8 or not, are left as they are.
std::string EscapeControlChars(std::string_view text, bool keepLineBreaks = false);

// A stream buffer that passes what is written on to `next` through EscapeControlChars, line
// breaks kept: put in front of standard error, no message can carry outside text raw to the
// terminal, whichever command wrote it.
class ControlEscapingBuffer : public std::streambuf {
  public:
    explicit ControlEscapingBuffer(std::streambuf* next) : next_(next) {}
    ~ControlEscapingBuffer() override { sync(); }
    ControlEscapingBuffer(const ControlEscapingBuffer&) = delete;
    ControlEscapingBuffer& operator=(const ControlEscapingBuffer&) = delete;

  protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    std::streambuf* next_;
    std::string pending_;  // written, not yet passed on (at most up to a line break)
};

}  // namespace tarn
