#include "app/config_file.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include <json/json.h>

#include "common/xdg_paths.h"

namespace tarn {
namespace {

enum class Kind { Text, Url, Port, Millis };

struct Key {
    const char* name;
    Kind kind;
    std::function<std::string*(Config&)> text;
    std::function<int*(Config&)> number;
};

const std::vector<Key>& Keys() {
    static const std::vector<Key> keys = {
        {"manifestUrl", Kind::Url, [](Config& c) { return &c.manifestUrl; }, nullptr},
        {"productPage", Kind::Url, [](Config& c) { return &c.productPage; }, nullptr},
        {"supportPage", Kind::Url, [](Config& c) { return &c.supportPage; }, nullptr},
        {"supportEmail", Kind::Text, [](Config& c) { return &c.supportEmail; }, nullptr},
        {"supportShortAddress", Kind::Text, [](Config& c) { return &c.supportShortAddress; },
         nullptr},
        {"cookie", Kind::Text, [](Config& c) { return &c.cookie; }, nullptr},
        {"wifiModulePort", Kind::Port, nullptr, [](Config& c) { return &c.wifiModulePort; }},
        {"httpConnectTimeoutMs", Kind::Millis, nullptr,
         [](Config& c) { return &c.httpConnectTimeoutMs; }},
        {"httpStallTimeoutMs", Kind::Millis, nullptr,
         [](Config& c) { return &c.httpStallTimeoutMs; }},
    };
    return keys;
}

const Key* FindKey(const std::string& name) {
    for (const Key& key : Keys())
        if (name == key.name) return &key;
    return nullptr;
}

std::optional<std::string> CheckText(const Key& key, const std::string& value) {
    if (key.kind == Kind::Url && value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0)
        return "must be an http:// or https:// address";
    if (key.name == std::string("cookie") && value.find('=') == std::string::npos)
        return "must have the form name=value";
    for (char ch : value)
        if (static_cast<unsigned char>(ch) < 0x20) return "must not hold control characters";
    return std::nullopt;
}

std::optional<std::string> CheckNumber(const Key& key, long long value) {
    if (key.kind == Kind::Port && (value < 1 || value > 65535)) return "must be from 1 to 65535";
    if (key.kind == Kind::Millis && (value < 1 || value > 3600000))
        return "must be from 1 to 3600000";
    return std::nullopt;
}

std::optional<std::string> Apply(const Key& key, const Json::Value& value, Config& config) {
    if (key.text) {
        if (!value.isString()) return "must be a string";
        if (auto bad = CheckText(key, value.asString())) return bad;
        *key.text(config) = value.asString();
        return std::nullopt;
    }
    if (!value.isIntegral()) return "must be a whole number";
    long long number =
        value.isUInt64()
            ? static_cast<long long>(std::min<Json::UInt64>(value.asUInt64(), 1LL << 40))
            : value.asInt64();
    if (auto bad = CheckNumber(key, number)) return bad;
    *key.number(config) = static_cast<int>(number);
    return std::nullopt;
}

}  // namespace

std::string DefaultConfigPath() {
    return XdgConfigHome() + "/tarn-update/config.json";
}

std::optional<std::string> LoadConfigFile(const std::string& path, bool required, Config& config) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!required) return std::nullopt;
        return path + ": cannot be read";
    }
    std::stringstream text;
    text << in.rdbuf();

    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    Json::Value root;
    std::string parseErrors;
    const std::string body = text.str();
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(body.data(), body.data() + body.size(), &root, &parseErrors))
        return path + ": not valid JSON: " + parseErrors;
    if (!root.isObject()) return path + ": the top level must be a JSON object";

    Config updated = config;
    for (const std::string& name : root.getMemberNames()) {
        const Key* key = FindKey(name);
        if (!key) return path + ": key \"" + name + "\": unknown setting";
        if (auto bad = Apply(*key, root[name], updated))
            return path + ": key \"" + name + "\": " + *bad;
    }
    config = updated;
    return std::nullopt;
}

std::optional<std::string> ApplyConfigValue(const std::string& name, const std::string& value,
                                            Config& config) {
    const Key* key = FindKey(name);
    if (!key) return "unknown setting \"" + name + "\"";
    if (key->text) {
        if (auto bad = CheckText(*key, value)) return name + ": " + *bad;
        *key->text(config) = value;
        return std::nullopt;
    }
    long long number = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty())
        return name + ": must be a whole number";
    if (auto bad = CheckNumber(*key, number)) return name + ": " + *bad;
    *key->number(config) = static_cast<int>(number);
    return std::nullopt;
}

}  // namespace tarn
