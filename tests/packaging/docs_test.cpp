// The manual page and the README document every command and option the program takes, so a
// new option cannot ship undocumented; the developer pages name only files and classes that
// exist, so a rename or a move cannot leave them describing code that is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "app/commands.h"
#include "app/config_file.h"
#include "app/demo_world.h"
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

TEST_F(Documentation, EveryDemoFaultIsListed) {
    for (const DemoFault& fault : DemoFaults()) {
        SCOPED_TRACE(fault.name);
        EXPECT_NE(manual.find("\n.BR " + InRoff(fault.name) + " "), std::string::npos);
        EXPECT_NE(readme.find(std::string("`") + fault.name + "`"), std::string::npos);
    }
}

// One table of file locations, so a move of a file cannot leave a second, stale place behind.
TEST_F(Documentation, EachFileHasOnePlaceInTheReadme) {
    for (const char* row : {"| update reports |", "| log |", "| downloads |"}) {
        SCOPED_TRACE(row);
        const auto first = readme.find(row);
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(readme.find(row, first + 1), std::string::npos);
    }
    // Reports go to the state folder, never beside the settings in the data folder.
    EXPECT_EQ(readme.find(".local/share/TarnWirelessTemp1"), std::string::npos);
    EXPECT_EQ(readme.find("$XDG_DATA_HOME/TarnWirelessTempMM"), std::string::npos);
}

TEST_F(Documentation, ManualCoversExitStatusFilesAndEnvironment) {
    for (const char* section : {".SH \"EXIT STATUS\"", ".SH FILES", ".SH ENVIRONMENT"})
        EXPECT_NE(manual.find(section), std::string::npos) << section;
    for (const char* status : {"\n.B 0\n", "\n.B 1\n", "\n.B 2\n"})
        EXPECT_NE(manual.find(status), std::string::npos) << status;
}

// The commented system-wide settings the package ships show every key with its built-in value,
// and set nothing as shipped.
TEST_F(Documentation, TheShippedSystemSettingsShowEveryKeyAndSetNothing) {
    const std::string path = TARN_SOURCE_DIR "/packaging/system-config.json";
    const std::string shipped = testing::ReadFile(path);
    const Config builtIn;
    for (const std::string& key : ConfigKeyNames()) {
        SCOPED_TRACE(key);
        if (key == "manifestPublicKeys") {  // none built in: the file shows the form
            EXPECT_NE(shipped.find("// \"" + key + "\": [\""), std::string::npos);
            continue;
        }
        const std::string value = ConfigValueText(key, builtIn);
        const bool text = value.empty() || !std::isdigit(static_cast<unsigned char>(value[0]));
        const std::string line = "// \"" + key + "\": " + (text ? "\"" + value + "\"" : value);
        EXPECT_NE(shipped.find(line), std::string::npos) << line;
    }
    Config read;
    std::vector<std::string> keysSet;
    EXPECT_FALSE(LoadConfigFile(path, true, read, &keysSet));
    EXPECT_TRUE(keysSet.empty());
}

// The software centre's screenshots are published from packaging/screenshots: each picture the
// AppStream file names is there.
TEST_F(Documentation, EveryScreenshotOfTheAppStreamFileIsInTheTree) {
    const std::string metainfo =
        testing::ReadFile(TARN_SOURCE_DIR "/packaging/com.example.TarnUpdate.metainfo.xml.in");
    static const std::regex image(R"(<image>https://[^<]*/screenshots/([^<]+)</image>)");
    int count = 0;
    for (auto it = std::sregex_iterator(metainfo.begin(), metainfo.end(), image);
         it != std::sregex_iterator(); ++it, ++count)
        EXPECT_TRUE(std::filesystem::exists(std::string(TARN_SOURCE_DIR "/packaging/screenshots/") +
                                            (*it)[1].str()))
            << (*it)[1];
    EXPECT_GE(count, 1);
}

// Texts in backticks and the targets of links, in order.
std::vector<std::string> QuotedTokens(const std::string& page) {
    std::vector<std::string> tokens;
    static const std::regex quoted(R"(`([^`\s]+)`|\]\(([^)\s]+)\))");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), quoted);
         it != std::sregex_iterator(); ++it)
        tokens.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    return tokens;
}

// A path into the source tree: it starts with one of its folders. Placeholders ("<area>",
// "NAME") are not paths.
bool IsSourcePath(const std::string& token) {
    static const char* const folders[] = {
        "app/", "catalogue/", "common/", "usb/",  "network/",   "wizard/",  "ui/",   "resources/",
        "sim/", "tests/",     "bench/",  "fuzz/", "packaging/", "scripts/", "docs/", ".ci/"};
    if (token.find('<') != std::string::npos || token.find("NAME") != std::string::npos)
        return false;
    for (const char* folder : folders)
        if (token.rfind(folder, 0) == 0) return true;
    return false;
}

// "wizard/session.*" stands for the files of that name with any extension.
bool SourcePathExists(const std::string& token) {
    namespace fs = std::filesystem;
    const fs::path root(TARN_SOURCE_DIR);
    if (token.size() < 2 || token.compare(token.size() - 2, 2, ".*") != 0)
        return fs::exists(root / token);
    const fs::path stem = root / token.substr(0, token.size() - 2);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(stem.parent_path(), error))
        if (entry.path().stem() == stem.filename()) return true;
    return false;
}

TEST_F(Documentation, DeveloperPagesNameFilesThatExist) {
    for (const char* name :
         {"README.md", "CONTRIBUTING.md", "docs/architecture.md", "docs/protocol.md"}) {
        SCOPED_TRACE(name);
        const std::string page = testing::ReadFile(std::string(TARN_SOURCE_DIR "/") + name);
        ASSERT_FALSE(page.empty());
        for (const std::string& token : QuotedTokens(page))
            if (IsSourcePath(token)) {
                EXPECT_TRUE(SourcePathExists(token)) << token;
            }
    }
    EXPECT_NE(readme.find("](docs/architecture.md)"), std::string::npos);
    EXPECT_NE(readme.find("](CONTRIBUTING.md)"), std::string::npos);
}

// Every word of the source files below the code folders.
std::set<std::string> SourceWords() {
    namespace fs = std::filesystem;
    std::set<std::string> words;
    static const std::regex word(R"([A-Za-z_][A-Za-z0-9_]*)");
    for (const char* folder :
         {"app", "catalogue", "common", "usb", "network", "wizard", "ui", "sim", "tests"}) {
        for (const auto& entry :
             fs::recursive_directory_iterator(fs::path(TARN_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            const std::string text = testing::ReadFile(entry.path().string());
            for (auto it = std::sregex_iterator(text.begin(), text.end(), word);
                 it != std::sregex_iterator(); ++it)
                words.insert(it->str());
        }
    }
    return words;
}

TEST_F(Documentation, DeveloperPagesNameClassesAndOperationsThatExist) {
    const std::set<std::string> words = SourceWords();
    // A class, or a class and its operation: "Supervisor", "Wizard::OnUpdate".
    static const std::regex name(
        R"([A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*(::[A-Za-z_][A-Za-z0-9_]*)?)");
    for (const char* page : {"CONTRIBUTING.md", "docs/architecture.md", "docs/protocol.md"}) {
        SCOPED_TRACE(page);
        for (const std::string& token :
             QuotedTokens(testing::ReadFile(std::string(TARN_SOURCE_DIR "/") + page))) {
            if (!std::regex_match(token, name)) continue;
            std::size_t start = 0;
            while (start <= token.size()) {
                const std::size_t end = std::min(token.find("::", start), token.size());
                EXPECT_TRUE(words.count(token.substr(start, end - start))) << token;
                start = end + 2;
            }
        }
    }
}

}  // namespace
}  // namespace tarn
