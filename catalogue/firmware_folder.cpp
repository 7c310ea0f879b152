#include "catalogue/firmware_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "catalogue/sha256.h"
#include "common/whole_file.h"

namespace tarn {
namespace {

bool IsHexDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
    return true;
}

// The digest and the size of a regular file, or the reason it cannot be read.
struct FileFacts {
    std::string digest;
    long long bytes = 0;
    std::string problem;
};

FileFacts ReadFileFacts(const std::string& path) {
    FileFacts facts;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        facts.problem =
            errno == ENOENT ? "is missing" : std::string("cannot be read: ") + std::strerror(errno);
        return facts;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        facts.problem = "is not a regular file";
        return facts;
    }
    Sha256 sha;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) facts.problem = std::string("cannot be read: ") + std::strerror(errno);
        if (got <= 0) break;
        sha.Update(buffer, static_cast<std::size_t>(got));
        facts.bytes += got;
    }
    ::close(fd);
    facts.digest = sha.HexDigest();
    return facts;
}

}  // namespace

std::string FolderFileName(FirmwareItem item) {
    return std::string(kFirmwareItems[static_cast<int>(item)].manifestKey) + ".bin";
}

std::string FileUrlOf(const std::string& absolutePath) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (char c : absolutePath) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 15];
        }
    }
    return url;
}

std::optional<std::map<std::string, std::string>> ReadChecksums(std::string_view text,
                                                                std::string& why) {
    std::map<std::string, std::string> sums;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (line.empty()) continue;
        const std::string at = "line " + std::to_string(number) + ": ";
        if (line.size() < 67 || !IsHexDigest(line.substr(0, 64)) || line[64] != ' ' ||
            (line[65] != ' ' && line[65] != '*')) {
            why = at + "not \"<sha256>  <name>\"";
            return std::nullopt;
        }
        const std::string name(line.substr(66));
        if (name.find('/') != std::string::npos || name == "." || name == "..") {
            why = at + "the name is not a file of the folder";
            return std::nullopt;
        }
        if (!sums.emplace(name, std::string(line.substr(0, 64))).second) {
            why = at + name + " is listed twice";
            return std::nullopt;
        }
    }
    return sums;
}

std::string FormatChecksums(const std::map<std::string, std::string>& sums) {
    std::string text;
    for (const auto& [name, digest] : sums) text += digest + "  " + name + "\n";
    return text;
}

std::optional<std::string> TakeFirmwareFolder(const std::string& dir, FirmwareManifest& manifest) {
    const std::string listPath = dir + "/" + kFolderChecksumsName;
    const CappedFile list = ReadCappedFile(listPath, kMaxChecksumsFileBytes);
    if (list.result != CappedFile::Result::Read)
        return listPath + " cannot be read (" + list.why +
               "): a firmware folder is made by 'tarn-update download'";
    std::string why;
    const auto sums = ReadChecksums(list.text, why);
    if (!sums) return listPath + ": " + why;
    for (const FirmwareItemInfo& info : kFirmwareItems) {
        const int slot = ItemSlot(info.item);
        if (manifest.url[slot].empty()) continue;  // not offered
        const std::string name = FolderFileName(info.item);
        const std::string path = dir + "/" + name;
        const auto listed = sums->find(name);
        if (listed == sums->end()) return listPath + " does not list " + name;
        const FileFacts facts = ReadFileFacts(path);
        if (!facts.problem.empty()) return path + " " + facts.problem;
        if (facts.digest != listed->second)
            return path + " was altered: its sha256 differs from " + kFolderChecksumsName;
        if (!manifest.sha256[slot].empty() && manifest.sha256[slot] != facts.digest)
            return path + " does not match the manifest: its sha256 differs from the manifest's";
        const long long announced = static_cast<long long>(manifest.size[slot].load()) * 1024;
        if (announced > 0 && std::llabs(facts.bytes - announced) > 1024)
            return path + " does not match the manifest: " + std::to_string(facts.bytes) +
                   " bytes where it announces " + std::to_string(announced / 1024) + " KiB";
    }
    for (const FirmwareItemInfo& info : kFirmwareItems) {
        const int slot = ItemSlot(info.item);
        if (manifest.url[slot].empty()) continue;
        const std::string name = FolderFileName(info.item);
        manifest.url[slot] = FileUrlOf(dir + "/" + name);
        manifest.sha256[slot] = sums->at(name);
    }
    return std::nullopt;
}

}  // namespace tarn
