/*
 * Turns the words of a command line into options, a command and operands, or into an error text,
 * and converts option values to numbers and versions. ParseArgs builds a getopt_long table from
 * the known options, scans the words, then sorts what is left over. It keeps values as text;
 * callers convert them later with ParseNumber or ParseVersionText, which itself relies on
 * ParseNumber. The scan uses getopt's global variables, so two calls must not overlap.
 */
#include "app/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>

namespace tarn {

// The fallback stands in only for an absent option. One given with an empty value returns "", as a
// flag does.
std::string ParsedArgs::Value(const std::string& name, const std::string& fallback) const {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

std::variant<ParsedArgs, std::string> ParseArgs(const std::vector<std::string>& args,
                                                const std::vector<std::string>& commands,
                                                const std::vector<OptionSpec>& known) {
    // getopt_long, as GNU programs parse: --name value, --name=value, an unambiguous prefix,
    // -h and -v, options anywhere, and "--" to end them. The first of two options of one name
    // counts (the named command's own come first).
    std::vector<std::string> names;
    std::vector<option> table;
    for (const OptionSpec& given : known) {
        const std::string name = given.name.substr(2);
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
    }
    // The table keeps pointers into `names`, so that vector must be complete before this loop:
    // growing it later could move the strings and leave the pointers dangling.
    for (const std::string& name : names) {
        const auto first = std::find_if(known.begin(), known.end(),
                                        [&](const OptionSpec& o) { return o.name == "--" + name; });
        table.push_back(
            {name.c_str(), first->valueName.empty() ? no_argument : required_argument, nullptr, 0});
    }
    table.push_back({nullptr, 0, nullptr, 0});
    const auto has = [&](const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::string shorts = ":";  // a missing value is told apart from an unknown option
    if (has("help")) shorts += 'h';
    if (has("verbose")) shorts += 'v';

    std::vector<std::string> words = {"tarn-update"};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of `words`, which must stay unchanged while the scan
    // runs. getopt_long reorders the pointers, not the strings.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    ParsedArgs parsed;
    opterr = 0;
    optind = 0;  // a fresh scan: GNU getopt starts over at 0
    int index = -1;
    // The index goes back to -1 each round, so a short or unknown option is not taken for the long
    // option matched before it.
    for (int c; (c = getopt_long(argc, argv.data(), shorts.c_str(), table.data(), &index)) != -1;
         index = -1) {
        const std::string word = argv[static_cast<std::size_t>(optind) - 1];
        const std::string asGiven = word.substr(0, word.find('='));
        if (c == 'h') {
            parsed.options["--help"] = "";
        } else if (c == 'v') {
            parsed.options["--verbose"] = "";
        } else if (c == ':') {
            const std::string name = index >= 0 ? "--" + names[index] : asGiven;
            // Looks up what the value is called, as in "option '--mcu' requires an argument
            // (VERSION)". A name that matches no known option exactly gets the message without the
            // brackets.
            const auto wanting = std::find_if(known.begin(), known.end(),
                                              [&](const OptionSpec& o) { return o.name == name; });
            return "option '" + name + "' requires an argument" +
                   (wanting != known.end() ? " (" + wanting->valueName + ")" : std::string());
        } else if (c == '?') {
            if (optopt != 0 && asGiven.rfind("--", 0) != 0)
                return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
            if (optopt != 0) return "option '" + asGiven + "' doesn't allow an argument";
            if (asGiven.rfind("--", 0) == 0 && word != asGiven)
                return "option '" + asGiven + "' doesn't allow an argument";
            return "unrecognized option '" + asGiven + "'";
        } else if (index >= 0) {
            // Stored under the full name even when a prefix was typed: "--reg 2" is kept as
            // "--region". A repeated option overwrites its earlier value, so the last one counts.
            parsed.options["--" + names[index]] = optarg ? optarg : "";
        }
    }
    // By now getopt_long has moved the words that are not options to the end, starting at optind.
    // The first must be a known command and the rest are operands; with none, the command stays
    // empty.
    for (int i = optind; i < argc; ++i) {
        const std::string word = argv[static_cast<std::size_t>(i)];
        if (!parsed.command.empty()) {
            parsed.operands.push_back(word);
            continue;
        }
        if (std::find(commands.begin(), commands.end(), word) == commands.end())
            return "unknown command '" + word + "'";
        parsed.command = word;
    }
    return parsed;
}

std::optional<long long> ParseNumber(const std::string& text, long long low, long long high) {
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be the number: "12a" stops short of the end, and from_chars accepts
    // neither a leading space nor a plus sign. A value too large for long long is caught through
    // `ec`.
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
        // For "1.2.3" the parts start at 0, 2 and 4. After the last part `dot` is npos and the sum
        // wraps to 0, which is never used because the loop ends.
        start = dot + 1;
    }
    return parts;
}

}  // namespace tarn
