#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "common/config.h"

namespace tarn {

// One settings file that was looked for, in the order they were read.
struct ConfigFileSeen {
    std::string path;
    bool present = false;
};

// The settings in force and where each came from: a key missing from `origins` has its
// built-in value; otherwise it names the file or the option that set it last.
struct LoadedConfig {
    Config config;
    std::map<std::string, std::string> origins;
    std::vector<ConfigFileSeen> files;
};

// Why the settings could not be put together. `usage` marks a bad option value (the help
// hint follows it), otherwise a settings file is at fault.
struct ConfigProblem {
    std::string text;
    bool usage = false;
};

// Command-line options that override one config-file key each, as {option, key}.
const std::vector<std::pair<std::string, std::string>>& SettingOptions();

// Puts the settings together, later sources winning key by key: the built-in values, the
// system-wide files, the user's file (or the one --config names, which must exist), and the
// setting options given in `args`.
std::optional<ConfigProblem> LoadConfiguration(const ParsedArgs& args, LoadedConfig& loaded);

// With --firmware-dir DIR: DIR made absolute in config.firmwareDir, and the manifest read
// from it instead of the server. Returns why the option cannot be used, or nothing.
std::optional<std::string> UseFirmwareFolder(const ParsedArgs& args, Config& config);

}  // namespace tarn
