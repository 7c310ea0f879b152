#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace tarn {

// The Windows rule: the temp folder's path cut before its first "Temp", then "TarnWirelessTemp";
// a path that is empty or holds no "Temp" gives the bare name, relative to the current folder.
std::string SettingsPathFromTempFolder(const std::string& tempFolder);

// The settings path here: $XDG_DATA_HOME (default ~/.local/share) + "/TarnWirelessTemp".
std::string SettingsPath();

// Reads "lgIndex" from the settings file at `path` into `lgIndex`. No file: 0. A file that
// cannot be read, is not JSON, or whose "lgIndex" is not a whole number in int range: `lgIndex`
// keeps its value. A JSON object without the member (or with null) gives 0. Never throws.
void LoadSettings(const std::string& path, int& lgIndex);

// The same on the bytes of a file already read.
void LoadSettingsText(const std::string& text, int& lgIndex);

// Larger settings files are treated as unreadable.
inline constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

// The language picker's entries, in the order of lgIndex.
inline constexpr std::array<const char*, 6> kLanguagePickerEntries = {
    "    English",      "    Fran\u00e7ais",      "    Deutsch",
    "    Espa\u00f1ol", "    \u65e5\u672c\u8a9e", "    \u7b80\u4f53\u4e2d\u6587",
};

// The entry the disabled picker shows, or none for an index outside the list.
std::optional<std::size_t> LanguagePickerSelection(int lgIndex);

}  // namespace tarn
