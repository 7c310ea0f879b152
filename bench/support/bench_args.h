#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace tarn::bench {

// A number given on the command line or read from /proc: nothing unless the whole text is one
// number, so that "80x" or "" is refused instead of read as 80 or 0.
template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace tarn::bench
