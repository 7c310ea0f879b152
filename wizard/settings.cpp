#include "wizard/settings.h"

#include <json/reader.h>

#include "common/whole_file.h"
#include "common/xdg_paths.h"

namespace tarn {
namespace {

constexpr char kSettingsName[] = "TarnWirelessTemp";

}  // namespace

std::string SettingsPathFromTempFolder(const std::string& tempFolder) {
    const std::size_t at = tempFolder.find("Temp");
    if (at == std::string::npos) return kSettingsName;
    return tempFolder.substr(0, at) + kSettingsName;
}

std::string SettingsPath() {
    return XdgDataHome() + "/" + kSettingsName;
}

void LoadSettingsText(const std::string& text, int& lgIndex) {
    // The classic reader with its default features: the newer one also takes a byte order mark,
    // trailing commas and a leading '+', which the settings file was never read with.
    Json::Reader reader;
    Json::Value root;
    try {
        if (!reader.parse(text.data(), text.data() + text.size(), root, false)) return;
    } catch (const std::exception&) {
        return;  // e.g. nesting beyond the reader's stack limit
    }
    if (root.isNull()) {
        lgIndex = 0;
        return;
    }
    // Must come before find, which JsonCpp accepts only on an object or null; that call is outside
    // the try block.
    if (!root.isObject()) return;
    static constexpr char kKey[] = "lgIndex";
    const Json::Value* member = root.find(kKey, kKey + sizeof kKey - 1);
    if (member == nullptr || member->isNull()) {
        lgIndex = 0;
        return;
    }
    // 2 and 2.0 are taken as 2; 2.5, "2" and 3000000000 leave the index as it was.
    if (member->isInt()) lgIndex = member->asInt();
}

void LoadSettings(const std::string& path, int& lgIndex) {
    // Non-blocking, so that a FIFO planted under the name cannot hang the start-up.
    const CappedFile file = ReadCappedFile(path, kMaxSettingsFileBytes);
    switch (file.result) {
        case CappedFile::Result::Missing:
            lgIndex = 0;
            return;
        case CappedFile::Result::Failed:
            return;
        case CappedFile::Result::Read:
            LoadSettingsText(file.text, lgIndex);
            return;
    }
}

std::optional<std::size_t> LanguagePickerSelection(int lgIndex) {
    // Negatives are refused before the cast, which would make them huge. With six entries, 5 is
    // the last index accepted.
    if (lgIndex < 0 || lgIndex >= static_cast<int>(kLanguagePickerEntries.size()))
        return std::nullopt;
    return static_cast<std::size_t>(lgIndex);
}

}  // namespace tarn
