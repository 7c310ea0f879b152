/*
 * Checks ParseArgs, which turns command-line words into a variant holding either ParsedArgs or an
 * error text, and ParseVersionText, which reads a dotted version. ParseArgs gets the words, the
 * known commands and an option table. The tests compare the resulting command, options and
 * operands, or the exact wording of the error.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// The second field names an option's value and appears in the missing-argument error; left empty,
// it makes the option a flag that refuses "=1".
const std::vector<OptionSpec> kKnown = {
    {"--json", "", ""},
    {"--mcu", "VERSION", ""},
};

TEST(CommandLine, TakesCommandFlagsAndBothValueForms) {
    auto result = ParseArgs({"--json", "check", "--mcu", "1.2.3"}, {"check"}, kKnown);
    ASSERT_TRUE(std::holds_alternative<ParsedArgs>(result));
    auto& parsed = std::get<ParsedArgs>(result);
    EXPECT_EQ(parsed.command, "check");
    EXPECT_TRUE(parsed.Has("--json"));
    EXPECT_EQ(parsed.Value("--mcu"), "1.2.3");

    // std::get throws if the parser returned an error, which fails the test. Words without a
    // command are no error; the command is just empty.
    auto inlineForm = std::get<ParsedArgs>(ParseArgs({"--mcu=4.5.6"}, {"check"}, kKnown));
    EXPECT_EQ(inlineForm.Value("--mcu"), "4.5.6");
    EXPECT_EQ(inlineForm.command, "");
}

// Errors in GNU's own words, as getopt_long programs give them.
TEST(CommandLine, RejectsWhatItDoesNotKnowInGnuWords) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--nope"}, "unrecognized option '--nope'"},
        {{"-x"}, "invalid option -- 'x'"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--mcu"}, "option '--mcu' requires an argument (VERSION)"},
        {{"check", "--mcu"}, "option '--mcu' requires an argument (VERSION)"},
        {{"--json=1"}, "option '--json' doesn't allow an argument"},
        {{"--", "frobnicate"}, "unknown command 'frobnicate'"},
    };
    for (const Case& c : cases) {
        auto result = ParseArgs(c.args, {"check"}, kKnown);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.args.front();
        EXPECT_EQ(std::get<std::string>(result), c.error);
    }
}

// The GNU forms: short -h and -v, a unique prefix, options before and after the command.
TEST(CommandLine, TakesTheGnuForms) {
    // -h and -v are stored under --help and --verbose. In this table --js can only mean --json,
    // and --mc=1.2.3 joins a prefix with an inline value.
    const std::vector<OptionSpec> known = {
        {"--help", "", ""}, {"--verbose", "", ""}, {"--json", "", ""}, {"--mcu", "VERSION", ""}};
    auto result = ParseArgs({"-h", "check", "-v", "--js", "--mc=1.2.3"}, {"check"}, known);
    // The streamed std::get runs only when the assertion fails, and then the variant does hold the
    // error text.
    ASSERT_TRUE(std::holds_alternative<ParsedArgs>(result)) << std::get<std::string>(result);
    const auto& parsed = std::get<ParsedArgs>(result);
    EXPECT_EQ(parsed.command, "check");
    EXPECT_TRUE(parsed.Has("--help"));
    EXPECT_TRUE(parsed.Has("--verbose"));
    EXPECT_TRUE(parsed.Has("--json"));
    EXPECT_EQ(parsed.Value("--mcu"), "1.2.3");
}

// Words after the command are its operands; after "--" even one that looks like an option.
TEST(CommandLine, OperandsFollowTheCommand) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> operands;
        bool json;
    };
    // The last case puts "--" before the command: check is still taken as the command, and -x, an
    // invalid option elsewhere, becomes an operand.
    const Case cases[] = {
        {{"check", "DIR"}, {"DIR"}, false},
        {{"check", "--json", "a", "b"}, {"a", "b"}, true},
        {{"check", "--", "--json"}, {"--json"}, false},
        {{"--", "check", "-x"}, {"-x"}, false},
    };
    for (const Case& c : cases) {
        auto result = ParseArgs(c.args, {"check"}, kKnown);
        ASSERT_TRUE(std::holds_alternative<ParsedArgs>(result)) << std::get<std::string>(result);
        const auto& parsed = std::get<ParsedArgs>(result);
        EXPECT_EQ(parsed.command, "check");
        EXPECT_EQ(parsed.operands, c.operands);
        EXPECT_EQ(parsed.Has("--json"), c.json);
    }
}

TEST(CommandLine, VersionTexts) {
    EXPECT_EQ(ParseVersionText("1.2.3"), (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(ParseVersionText("255.0.10"), (std::array<int, 3>{255, 0, 10}));
    // Exactly three parts from 0 to 255 are accepted, and the whole text must match: 256.0.0 is
    // out of range, and the trailing blank alone spoils "1.2.3 ".
    for (const char* bad : {"", "1.2", "1.2.3.4", "256.0.0", "1..3", "-1.2.3", "a.b.c", "1.2.3 "})
        EXPECT_FALSE(ParseVersionText(bad)) << bad;
}

}  // namespace
}  // namespace tarn
