#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// Markers of the module's pages.
inline constexpr std::u16string_view kErrorPageMarker = u"Access Error: Site or Page Not Found";
inline constexpr std::u16string_view kNameElement = u"id=\"DMPName\"";
inline constexpr std::u16string_view kVersionElement = u"id =\"fwUpdateBox\"";
// The version text a module in boot-loader mode is given: 0.0.0, region code 0.
inline constexpr std::u16string_view kBootLoaderVersionText = u"p6.0001000000000000000";
inline constexpr std::size_t kMaxNameLength = 30;

bool IsErrorPage(const std::u16string& page);

// True when the name element stands at a position above 170 (a real status page).
bool HasNameElementPast170(const std::u16string& page);

// The speaker's name: the text after value=" up to the quote and blank before maxlength,
// within the 200 characters that start at the name element; at most 30 characters.
std::u16string CutSpeakerName(const std::u16string& page);

// The 23 characters that start at "p6." within the 400 that start at the version element.
std::u16string CutVersionText(const std::u16string& page);

// Version bytes major, minor, patch and region code from a version text; 0.0.0 region 1 when
// the text has 14 characters or fewer.
std::array<std::uint8_t, 4> ReadWifiVersion(const std::u16string& versionText);

}  // namespace tarn
