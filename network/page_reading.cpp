/*
 * Cuts the name and version out of a page by position, leaning on Mid to clamp what lies outside
 * the text.
 */
#include "network/page_reading.h"

#include "network/text_rules.h"

namespace tarn {

bool IsErrorPage(const std::u16string& page) {
    return Contains(page, kErrorPageMarker);
}

bool HasNameElementPast170(const std::u16string& page) {
    return Find(page, kNameElement) > 170;
}

std::u16string CutSpeakerName(const std::u16string& page) {
    const std::u16string window = Mid(page, Find(page, kNameElement), 200);
    const int m = Find(window, u"maxlength");
    const int v = Find(window, u"value=");
    // The marker value= and its quote take 7 characters, the closing quote and blank 2: with v =
    // 10 and m = 22 the name is the 3 characters from 17.
    std::u16string name = Mid(window, v + 7, m - v - 9);
    if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
    return name;
}

std::u16string CutVersionText(const std::u16string& page) {
    const std::u16string window = Mid(page, Find(page, kVersionElement), 400);
    return Mid(window, Find(window, u"p6."), 23);
}

std::array<std::uint8_t, 4> ReadWifiVersion(const std::u16string& text) {
    // Keeps index 12 below within the text.
    if (text.size() <= 14) return {0, 0, 0, 1};
    auto digit = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at] - u'0'); };
    return {digit(3), digit(4), digit(5), digit(12)};
}

}  // namespace tarn
