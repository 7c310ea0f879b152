#include "app/config_sources.h"

#include <sys/stat.h>

#include "app/config_file.h"

namespace tarn {
namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> ReadLayer(const std::string& path, bool required, LoadedConfig& loaded) {
    std::vector<std::string> keys;
    if (auto error = LoadConfigFile(path, required, loaded.config, &keys)) return error;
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

}  // namespace tarn
