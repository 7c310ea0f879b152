#include "app/show_config.h"

#include <json/json.h>

#include <ostream>

#include "app/config_file.h"
#include "common/terminal_text.h"

namespace tarn {
namespace {

const char* const kBuiltIn = "built-in";

// The cookie is what the module takes as a login: its name is shown, its value never.
std::string ShownValue(const std::string& key, const Config& config) {
    std::string value = ConfigValueText(key, config);
    if (key == "cookie") value = value.substr(0, value.find('=')) + "=<hidden>";
    return value;
}

std::string Origin(const std::string& key, const LoadedConfig& loaded) {
    auto found = loaded.origins.find(key);
    return found == loaded.origins.end() ? kBuiltIn : found->second;
}

void PrintJson(std::ostream& out, const LoadedConfig& loaded) {
    Json::Value root(Json::objectValue);
    Json::Value& settings = root["settings"] = Json::Value(Json::objectValue);
    for (const std::string& key : ConfigKeyNames()) {
        settings[key]["value"] = ShownValue(key, loaded.config);
        settings[key]["from"] = Origin(key, loaded);
    }
    Json::Value& files = root["files"] = Json::Value(Json::arrayValue);
    for (const ConfigFileSeen& file : loaded.files) {
        Json::Value entry;
        entry["path"] = file.path;
        entry["present"] = file.present;
        files.append(entry);
    }
    out << root.toStyledString();
}

}  // namespace

void PrintConfig(std::ostream& out, const LoadedConfig& loaded, bool json) {
    if (json) {
        PrintJson(out, loaded);
        return;
    }
    out << "Settings in force (each from the last of: built-in values, the files below, "
           "options):\n";
    for (const std::string& key : ConfigKeyNames()) {
        std::string left = "  " + key;
        left.resize(25, ' ');
        out << left << ShownValue(key, loaded.config) << "  ("
            << EscapeControlChars(Origin(key, loaded)) << ")\n";
    }
    out << "Files read, lowest first:\n";
    for (const ConfigFileSeen& file : loaded.files)
        out << "  " << EscapeControlChars(file.path) << (file.present ? "" : " (not present)")
            << "\n";
}

}  // namespace tarn
