#include "app/config_file.h"

#include <charconv>
#include <functional>
#include <memory>
#include <vector>

#include <json/json.h>

#include "catalogue/manifest_signature.h"
#include "common/whole_file.h"
#include "common/xdg_paths.h"

namespace tarn {
namespace {

enum class Kind { Text, Url, Port, Millis, PublicKeys };

struct Key {
    const char* name;
    Kind kind;
    std::function<std::string*(Config&)> text;
    std::function<int*(Config&)> number;
    std::function<std::vector<std::string>*(Config&)> list = nullptr;
};

const std::vector<Key>& Keys() {
    static const std::vector<Key> keys = {
        {"manifestUrl", Kind::Url, [](Config& c) { return &c.manifestUrl; }, nullptr},
        {"manifestPublicKeys", Kind::PublicKeys, nullptr, nullptr,
         [](Config& c) { return &c.manifestPublicKeys; }},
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
        {"httpTransferTimeoutMs", Kind::Millis, nullptr,
         [](Config& c) { return &c.httpTransferTimeoutMs; }},
        {"httpPageTimeoutMs", Kind::Millis, nullptr,
         [](Config& c) { return &c.httpPageTimeoutMs; }},
    };
    return keys;
}

// Names match exactly, case included. The pointer leads into the static table, so it stays valid;
// null means an unknown setting.
const Key* FindKey(const std::string& name) {
    for (const Key& key : Keys())
        if (name == key.name) return &key;
    return nullptr;
}

// The scheme test is case-sensitive and looks at the start alone. An empty value passes for
// supportEmail, but fails for an address, which lacks the scheme, and for the cookie, which lacks
// the '='.
std::optional<std::string> CheckText(const Key& key, const std::string& value) {
    if (key.kind == Kind::Url && value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0)
        return "must be an http:// or https:// address";
    if (key.name == std::string("cookie") && value.find('=') == std::string::npos)
        return "must have the form name=value";
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below 0x20;
    // the cast makes it 195, so accented text passes. A line break is refused, which matters for
    // the cookie because it is sent as a header.
    for (char ch : value)
        if (static_cast<unsigned char>(ch) < 0x20) return "must not hold control characters";
    return std::nullopt;
}

// The value comes as long long so that it is judged before the callers narrow it to int. The
// longest time allowed, 3600000 ms, is one hour.
std::optional<std::string> CheckNumber(const Key& key, long long value) {
    if (key.kind == Kind::Port && (value < 1 || value > 65535)) return "must be from 1 to 65535";
    if (key.kind == Kind::Millis && (value < 1 || value > 3600000))
        return "must be from 1 to 3600000";
    return std::nullopt;
}

// A list of keys replaces the one before it whole: a file lower down cannot add a key that a
// later one leaves out.
std::optional<std::string> CheckKeys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        if (!ReadPublicKey(key))
            return "each entry must be the base64 of a 32-byte Ed25519 public key";
    return std::nullopt;
}

std::optional<std::string> Apply(const Key& key, const Json::Value& value, Config& config) {
    if (key.list) {
        if (!value.isArray()) return "must be a list of strings";
        std::vector<std::string> keys;
        for (const Json::Value& entry : value) {
            if (!entry.isString()) return "must be a list of strings";
            keys.push_back(entry.asString());
        }
        if (auto bad = CheckKeys(keys)) return bad;
        *key.list(config) = keys;
        return std::nullopt;
    }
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

std::vector<std::string> SystemConfigPaths() {
    std::vector<std::string> paths;
    const std::vector<std::string> folders = XdgConfigDirs();
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        paths.push_back(*folder + "/tarn-update/config.json");
    return paths;
}

std::optional<std::string> LoadConfigFile(const std::string& path, bool required, Config& config,
                                          std::vector<std::string>* keysSet) {
    const CappedFile file = ReadCappedFile(path, kMaxConfigFileBytes);
    if (file.result == CappedFile::Result::Missing && !required) return std::nullopt;
    if (file.result != CappedFile::Result::Read) return path + ": cannot be read: " + file.why;
    const std::string& body = file.text;

    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // A settings file is flat: deep nesting is refused long before the parser's own stack
    // limit, whose exception would otherwise end the process.
    builder["stackLimit"] = kMaxConfigNesting;
    Json::Value root;
    std::string parseErrors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        if (!reader->parse(body.data(), body.data() + body.size(), &root, &parseErrors))
            return path + ": not valid JSON: " + parseErrors;
    } catch (const std::exception& error) {
        return path + ": not valid JSON: " + error.what();
    }
    if (!root.isObject()) return path + ": the top level must be a JSON object";

    Config updated = config;
    for (const std::string& name : root.getMemberNames()) {
        const Key* key = FindKey(name);
        if (!key) return path + ": key \"" + name + "\": unknown setting";
        if (auto bad = Apply(*key, root[name], updated))
            return path + ": key \"" + name + "\": " + *bad;
    }
    config = updated;
    if (keysSet) {
        const std::vector<std::string> names = root.getMemberNames();
        keysSet->insert(keysSet->end(), names.begin(), names.end());
    }
    return std::nullopt;
}

std::vector<std::string> ConfigKeyNames() {
    std::vector<std::string> names;
    for (const Key& key : Keys()) names.push_back(key.name);
    return names;
}

std::string ConfigValueText(const std::string& name, const Config& config) {
    const Key* key = FindKey(name);
    if (!key) return "";
    Config copy = config;
    if (key->list) {
        std::string joined;
        for (const std::string& entry : *key->list(copy))
            joined += (joined.empty() ? "" : ",") + entry;
        return joined;
    }
    return key->text ? *key->text(copy) : std::to_string(*key->number(copy));
}

std::optional<std::string> ApplyConfigValue(const std::string& name, const std::string& value,
                                            Config& config) {
    const Key* key = FindKey(name);
    if (!key) return "unknown setting \"" + name + "\"";
    if (key->list) {  // keys separated by commas
        std::vector<std::string> keys;
        for (std::size_t start = 0; start <= value.size();) {
            std::size_t end = std::min(value.find(',', start), value.size());
            if (end > start) keys.push_back(value.substr(start, end - start));
            start = end + 1;
        }
        if (auto bad = CheckKeys(keys)) return name + ": " + *bad;
        *key->list(config) = keys;
        return std::nullopt;
    }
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
