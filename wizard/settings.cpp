/*
 * Turns the settings file into the language index in two steps: a bounded read of the bytes, then
 * a JSON parse. LoadSettings chooses by the read's result: a missing file resets the index, a
 * failed read leaves it alone, and bytes that were read go on to LoadSettingsText. The index is
 * written only when there is a definite value for it, so the caller must initialise it first.
 */
#include "wizard/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <json/reader.h>

#include "common/xdg_paths.h"

namespace tarn {
namespace {

constexpr char kSettingsName[] = "TarnWirelessTemp";

enum class ReadResult { Missing, Failed, Read };

ReadResult ReadSmallFile(const std::string& path, std::string& text) {
    // Non-blocking open, so that a FIFO planted under the name cannot hang the start-up.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    ReadResult result = ReadResult::Failed;
    // Checked on the open descriptor, so the file measured is the file read, even if the path is
    // replaced meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) <= kMaxSettingsFileBytes) {
        char buffer[4096];
        result = ReadResult::Read;
        while (true) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) result = ReadResult::Failed;
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            // The file can grow after fstat, so the limit is checked again here. The text then
            // holds partial content, which the caller must ignore on Failed.
            if (text.size() > kMaxSettingsFileBytes) {
                result = ReadResult::Failed;
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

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
    std::string text;
    switch (ReadSmallFile(path, text)) {
        case ReadResult::Missing:
            lgIndex = 0;
            return;
        case ReadResult::Failed:
            return;
        case ReadResult::Read:
            LoadSettingsText(text, lgIndex);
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
