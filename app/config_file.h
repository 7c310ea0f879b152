#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/config.h"

namespace tarn {

// The config file is a regular file of at most this size, nested at most this deep.
inline constexpr std::size_t kMaxConfigFileBytes = 1 << 20;
inline constexpr int kMaxConfigNesting = 32;

// The config file read when no --config is given: $XDG_CONFIG_HOME/tarn-update/config.json.
std::string DefaultConfigPath();

// The system-wide config files, lowest first: one per folder of $XDG_CONFIG_DIRS, the least
// important folder's first. The user's file (or --config's) is read over them.
std::vector<std::string> SystemConfigPaths();

// Reads a JSON config file over `config`. Every key must be one of Config's and of the right
// type. On any error `config` is left exactly as it was (never half applied) and the error,
// naming the file and the key, is returned. A missing file is an error only when `required`.
// The names of the keys the file set are added to `keysSet` when given.
std::optional<std::string> LoadConfigFile(const std::string& path, bool required, Config& config,
                                          std::vector<std::string>* keysSet = nullptr);

// Every setting's key, in the order the help and the README list them.
std::vector<std::string> ConfigKeyNames();

// The value of one setting as text (numbers in decimal); empty for an unknown key.
std::string ConfigValueText(const std::string& key, const Config& config);

// Applies one setting given by its config-file key and a text value (from the command line),
// with the same checks as the file. Returns an error naming the key, or nothing.
std::optional<std::string> ApplyConfigValue(const std::string& key, const std::string& value,
                                            Config& config);

}  // namespace tarn
