#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarn {

struct OptionSpec {
    std::string name;       // with the leading "--"
    std::string valueName;  // empty for a flag
    std::string help;
};

// The words of one run: the command (empty for the default) and its options.
struct ParsedArgs {
    std::string command;
    std::map<std::string, std::string> options;  // flags map to ""
    std::vector<std::string> operands;           // words after the command ("download DIR")

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    std::string Value(const std::string& name, const std::string& fallback = "") const;
};

// Splits argv into a command, options and operands with getopt_long: `--name value`,
// `--name=value` and an unambiguous prefix of a name are taken, -h and -v stand for --help and
// --verbose where those are known, options may come anywhere, and after "--" every word is a
// command or an operand. Options not in `known` and missing values are errors, returned as
// text in GNU's words ("unrecognized option '--x'").
std::variant<ParsedArgs, std::string> ParseArgs(const std::vector<std::string>& args,
                                                const std::vector<std::string>& commands,
                                                const std::vector<OptionSpec>& known);

// Reads a version "major.minor.patch" with each part 0 to 255.
std::optional<std::array<int, 3>> ParseVersionText(const std::string& text);

// Reads a whole number within [low, high].
std::optional<long long> ParseNumber(const std::string& text, long long low, long long high);

}  // namespace tarn
