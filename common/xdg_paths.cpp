#include "common/xdg_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarn {
namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // getpwuid_r, not getpwuid: the paths may be asked for from more than one thread.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return ".";
}

// Only absolute values count; the rules say relative ones are to be ignored.
std::string FromEnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/') return value;
    return fallback;
}

}  // namespace

std::string XdgDataHome() {
    return FromEnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share");
}
std::string XdgConfigHome() {
    return FromEnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
}
std::string XdgCacheHome() {
    return FromEnvOr("XDG_CACHE_HOME", HomeFolder() + "/.cache");
}
std::string XdgStateHome() {
    return FromEnvOr("XDG_STATE_HOME", HomeFolder() + "/.local/state");
}
std::string XdgRuntimeDir() {
    return FromEnvOr("XDG_RUNTIME_DIR", XdgCacheHome());
}

std::vector<std::string> XdgConfigDirs() {
    std::vector<std::string> folders;
    const char* value = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = value ? value : "";
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string folder = list.substr(start, end - start);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
        start = end + 1;
    }
    if (folders.empty()) folders.push_back("/etc/xdg");
    return folders;
}

std::optional<std::string> EnsurePrivateFolder(const std::string& path) {
    if (path.empty()) return "empty folder path";
    // Parents are ordinary folders (mode 0755 as usual); only the last one must be private.
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos;
         pos = path.find('/', pos + 1)) {
        std::string parent = path.substr(0, pos);
        if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST)
            return parent + ": " + std::strerror(errno);
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return path + ": " + std::strerror(errno);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return path + ": not a folder";
    if (st.st_uid != geteuid()) return path + ": belongs to another user";
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
        return path + ": cannot make it private: " + std::strerror(errno);
    return std::nullopt;
}

namespace {

// `folder` as a private folder of this user's, made when missing: an existing one is taken as
// it is, never repaired, since files others could plant in it before a repair would be written
// through or deleted. Empty, with the reason in `error`, when it cannot be taken.
std::string TakePrivateFolder(const std::string& folder, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = folder + ": " + why;
        return std::string();
    };
    struct stat st {};
    if (lstat(folder.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return refuse("is a symbolic link, not a private folder");
        if (!S_ISDIR(st.st_mode)) return refuse("is not a folder");
        if (st.st_uid != geteuid()) return refuse("belongs to another user");
        if ((st.st_mode & 077) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%03o", st.st_mode & 0777u);
            return refuse(std::string("is open to other users (mode ") + mode + ")");
        }
    }
    if (auto bad = EnsurePrivateFolder(folder)) {
        if (error) *error = *bad;
        return "";
    }
    if (error) error->clear();
    return folder;
}

}  // namespace

std::string WorkingFolder(std::string* error) {
    const std::string folder = TakePrivateFolder(XdgCacheHome() + "/tarn-update", error);
    return folder.empty() ? folder : folder + "/";
}

std::string StateFolder() {
    return XdgStateHome() + "/tarn-update";
}

std::string PrivateStateFolder(std::string* error) {
    return TakePrivateFolder(StateFolder(), error);
}

}  // namespace tarn
