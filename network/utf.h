#pragma once

#include <string>
#include <string_view>

namespace tarn {

// UTF-8 bytes to UTF-16; every invalid or cut-off sequence becomes U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string EncodeUtf8(std::u16string_view text);

// ASCII text widened code unit by code unit (bytes above 127 become U+FFFD).
std::u16string WidenAscii(std::string_view text);

}  // namespace tarn
