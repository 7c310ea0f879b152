/*
 * Layers settings into one LoadedConfig, where a later layer overwrites the keys it sets and
 * becomes their origin. Files go through ReadLayer and options through ApplyConfigValue; the first
 * error ends the loading and leaves the layers before it applied. UseFirmwareFolder overwrites
 * manifestUrl, so it has to run after the layers, or one of them could replace the folder's
 * address.
 */
#include "app/config_sources.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/config_file.h"
#include "catalogue/firmware_folder.h"

namespace tarn {
namespace {

// A failing stat counts as absent whatever its reason, and a symbolic link is followed to its
// target.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> ReadLayer(const std::string& path, bool required, LoadedConfig& loaded) {
    std::vector<std::string> keys;
    if (auto error = LoadConfigFile(path, required, loaded.config, &keys)) return error;
    // An optional file that is missing still gets an entry, with present false; a file that failed
    // to load gets none.
    loaded.files.push_back({path, Exists(path)});
    for (const std::string& key : keys) loaded.origins[key] = path;
    return std::nullopt;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& SettingOptions() {
    static const std::vector<std::pair<std::string, std::string>> options = {
        {"--manifest-url", "manifestUrl"},
        {"--product-page", "productPage"},
        {"--support-page", "supportPage"},
        {"--support-email", "supportEmail"},
        {"--support-address", "supportShortAddress"},
        {"--cookie", "cookie"},
        {"--wifi-port", "wifiModulePort"},
        {"--connect-timeout-ms", "httpConnectTimeoutMs"},
        {"--stall-timeout-ms", "httpStallTimeoutMs"},
        {"--transfer-timeout-ms", "httpTransferTimeoutMs"},
        {"--page-timeout-ms", "httpPageTimeoutMs"},
    };
    return options;
}

std::optional<ConfigProblem> LoadConfiguration(const ParsedArgs& args, LoadedConfig& loaded) {
    for (const std::string& path : SystemConfigPaths())
        if (auto error = ReadLayer(path, false, loaded)) return ConfigProblem{*error, false};
    const bool explicitFile = args.Has("--config");
    const std::string userFile = explicitFile ? args.Value("--config") : DefaultConfigPath();
    if (auto error = ReadLayer(userFile, explicitFile, loaded)) return ConfigProblem{*error, false};
    for (const auto& [option, key] : SettingOptions()) {
        if (!args.Has(option)) continue;
        if (auto error = ApplyConfigValue(key, args.Value(option), loaded.config))
            return ConfigProblem{option + ": " + *error, true};
        loaded.origins[key] = option;
    }
    return std::nullopt;
}

std::optional<std::string> UseFirmwareFolder(const ParsedArgs& args, Config& config) {
    if (!args.Has("--firmware-dir")) return std::nullopt;
    if (args.Has("--manifest-url"))
        return "the folder holds the manifest; --manifest-url cannot be used with it";
    const std::string given = args.Value("--firmware-dir");
    // With a null buffer realpath allocates the result, which is why it is copied and then freed.
    // A path that does not exist fails here, with the reason in errno.
    char* resolved = ::realpath(given.c_str(), nullptr);
    if (!resolved) return given + ": " + std::strerror(errno);
    const std::string folder = resolved;
    std::free(resolved);
    struct stat st {};
    // realpath also accepts a plain file, so the folder check is separate.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return given + ": not a folder";
    config.firmwareDir = folder;
    config.manifestUrl = FileUrlOf(folder + "/" + kFolderManifestName);
    return std::nullopt;
}

}  // namespace tarn
