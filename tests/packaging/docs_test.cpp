// The manual page and the README document every command and option the program takes, so a
// new option cannot ship undocumented.
#include <gtest/gtest.h>

#include <string>

#include "app/commands.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

// roff writes a literal dash as "\-".
std::string InRoff(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

class Documentation : public ::testing::Test {
  protected:
    const std::string manual = testing::ReadFile(TARN_SOURCE_DIR "/packaging/tarn-update.1.in");
    const std::string readme = testing::ReadFile(TARN_SOURCE_DIR "/README.md");
};

TEST_F(Documentation, EveryCommandHasItsEntry) {
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(readme.empty());
    for (const CommandEntry& command : Commands()) {
        SCOPED_TRACE(command.name);
        EXPECT_NE(manual.find("\n.B " + command.name + "\n"), std::string::npos);
        EXPECT_NE(readme.find("`tarn-update " + command.name), std::string::npos);
    }
}

TEST_F(Documentation, EveryOptionIsDescribed) {
    std::vector<OptionSpec> options = CommonOptions();
    for (const CommandEntry& command : Commands())
        options.insert(options.end(), command.options.begin(), command.options.end());
    for (const OptionSpec& option : options) {
        SCOPED_TRACE(option.name);
        // An entry of its own: ".B --name" for a flag, ".BI --name VALUE" for one with a value.
        const std::string entry = option.valueName.empty() ? "\n.B " + InRoff(option.name) + "\n"
                                                           : "\n.BI " + InRoff(option.name) + " \"";
        EXPECT_NE(manual.find(entry), std::string::npos);
        EXPECT_NE(readme.find(option.name), std::string::npos);
    }
}

TEST_F(Documentation, ManualCoversExitStatusFilesAndEnvironment) {
    for (const char* section : {".SH \"EXIT STATUS\"", ".SH FILES", ".SH ENVIRONMENT"})
        EXPECT_NE(manual.find(section), std::string::npos) << section;
    for (const char* status : {"\n.B 0\n", "\n.B 1\n", "\n.B 2\n"})
        EXPECT_NE(manual.find(status), std::string::npos) << status;
}

}  // namespace
}  // namespace tarn
