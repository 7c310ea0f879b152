#include "app/command_line.h"

#include <algorithm>
#include <charconv>

namespace tarn {

std::string ParsedArgs::Value(const std::string& name, const std::string& fallback) const {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

std::variant<ParsedArgs, std::string> ParseArgs(const std::vector<std::string>& args,
                                                const std::vector<std::string>& commands,
                                                const std::vector<OptionSpec>& known) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--" && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || arg.rfind("--", 0) != 0) {
            if (!parsed.command.empty()) {
                parsed.operands.push_back(arg);
                continue;
            }
            if (std::find(commands.begin(), commands.end(), arg) == commands.end())
                return "unknown command '" + arg + "'";
            parsed.command = arg;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        auto option = std::find_if(known.begin(), known.end(),
                                   [&](const OptionSpec& o) { return o.name == name; });
        if (option == known.end()) return "unknown option '" + name + "'";
        if (option->valueName.empty()) {
            if (inlineValue) return "option '" + name + "' takes no value";
            parsed.options[name] = "";
        } else if (inlineValue) {
            parsed.options[name] = *inlineValue;
        } else {
            if (i + 1 >= args.size()) return "option '" + name + "' needs " + option->valueName;
            parsed.options[name] = args[++i];
        }
    }
    return parsed;
}

std::optional<long long> ParseNumber(const std::string& text, long long low, long long high) {
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<std::array<int, 3>> ParseVersionText(const std::string& text) {
    std::array<int, 3> parts{};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = text.find('.', start);
        bool last = i == 2;
        if (last != (dot == std::string::npos)) return std::nullopt;
        auto number =
            ParseNumber(text.substr(start, last ? std::string::npos : dot - start), 0, 255);
        if (!number) return std::nullopt;
        parts[i] = static_cast<int>(*number);
        start = dot + 1;
    }
    return parts;
}

}  // namespace tarn
