#pragma once

#include <string>
#include <string_view>

namespace tarn {

// Makes text from outside (speaker names, versions, addresses, server texts) inert on a
// terminal: C0 controls, DEL and the C1 controls U+0080 to U+009F become visible escapes
// ("\x1b", "\u009b"), so no text can move the cursor, clear the screen or set the title.
// With `keepLineBreaks` a '\n' stays a line break (texts of our own pages). Other bytes,
// valid UTF-8 or not, are left as they are.
std::string EscapeControlChars(std::string_view text, bool keepLineBreaks = false);

}  // namespace tarn
