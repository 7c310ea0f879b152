/*
 * Checks where the settings file lives, what language index is read from it and how that index
 * maps to a picker entry. LoadSettings works on the caller's lgIndex in place and has three
 * results: the number in the file, 0 when there is no file or no value, and no change when the
 * content is refused. The tests start from 2 so that these can be told apart. The path test
 * changes the process environment, so its steps must run in the order written.
 */
#include "wizard/settings.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

using tarn::testing::TempFolder;

TEST(SettingsPath, TempFolderRule) {
    // The path is cut at the first "Temp" and "TarnWirelessTemp" is appended, so
    // "C:\MyTemplates\x\" keeps just "C:\My". Without a match the bare file name remains.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Users\\user\\AppData\\Local\\Temp\\",
         "C:\\Users\\user\\AppData\\Local\\TarnWirelessTemp"},
        {"", "TarnWirelessTemp"},
        {"D:\\scratch\\", "TarnWirelessTemp"},
        {"C:\\temp\\", "TarnWirelessTemp"},            // the search is case-sensitive
        {"C:\\Temp\\Temp\\", "C:\\TarnWirelessTemp"},  // the first occurrence counts
        {"C:\\MyTemplates\\x\\", "C:\\MyTarnWirelessTemp"},
    };
    for (const auto& [temp, expected] : cases)
        EXPECT_EQ(SettingsPathFromTempFolder(temp), expected);
}

TEST(SettingsPath, XdgDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the pointer from getenv may not survive the setenv calls below.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(SettingsPath(), "/srv/data/TarnWirelessTemp");
    // Makes sure HOME exists, as building a std::string from a null getenv result is undefined.
    setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/root", 1);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(SettingsPath(), std::string(std::getenv("HOME")) + "/.local/share/TarnWirelessTemp");
    // Without HOME the account's home folder stands in.
    const std::string home = std::getenv("HOME");
    unsetenv("HOME");
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(SettingsPath(), std::string(account->pw_dir) + "/.local/share/TarnWirelessTemp");
    setenv("HOME", home.c_str(), 1);
    // A variable that was unset at the start stays unset, rather than being set to an empty
    // string.
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(LoadSettings, FileCases) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        int expected;         // starting from lgIndex 2
    };
    // An absent or null value gives 0, while a value of the wrong type, or one too large for int
    // such as 4294967296 (2^32), keeps the 2. Range isn't checked on loading: 9 comes through, and
    // LanguagePickerSelection turns it away later.
    const Case cases[] = {
        {"missing file", nullptr, 0},
        {"index", "{\"lgIndex\": 3}", 3},
        {"out of the picker's range", "{\"lgIndex\": 9}", 9},
        {"other members ignored", "{\"name\": \"x\", \"lgIndex\": 1, \"IPNAME0\": \"\"}", 1},
        {"member missing", "{\"name\": \"x\"}", 0},
        {"member null", "{\"lgIndex\": null}", 0},
        {"root null", "null", 0},
        {"malformed", "{\"lgIndex\": 3", 2},
        {"empty file", "", 2},
        {"string", "{\"lgIndex\": \"3\"}", 2},
        {"fraction", "{\"lgIndex\": 3.5}", 2},
        {"beyond int", "{\"lgIndex\": 4294967296}", 2},
        {"bool", "{\"lgIndex\": true}", 2},
        {"array root", "[1, 2]", 2},
        {"number root", "5", 2},
        {"comments allowed", "// saved\n{\"lgIndex\": 4}", 4},
        // What the reader has always refused stays refused.
        {"trailing comma", "{\"lgIndex\": 3,}", 2},
        {"byte order mark", "\xEF\xBB\xBF{\"lgIndex\": 3}", 2},
        {"plus sign", "{\"lgIndex\": +3}", 2},
        {"report file", "{\r\n   \"lgIndex\" : 5,\r\n   \"name\" : \"x\"\r\n}\r\n", 5},
        {"deep nesting", nullptr, 2},  // filled below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string path = folder.File("TarnWirelessTemp");
        // Tested by name before content, since its null content would otherwise mean that no file
        // is written.
        if (std::string(c.name) == "deep nesting")
            folder.Write("TarnWirelessTemp", std::string(100000, '[') + std::string(100000, ']'));
        else if (c.content)
            folder.Write("TarnWirelessTemp", c.content);
        int lgIndex = 2;
        LoadSettings(path, lgIndex);
        EXPECT_EQ(lgIndex, c.expected);
    }
}

TEST(LoadSettings, UnreadableFolderOrFifoOrHugeFileKeepsTheIndex) {
    TempFolder folder;
    int lgIndex = 2;
    LoadSettings(folder.Path(), lgIndex);  // a folder, not a file
    EXPECT_EQ(lgIndex, 2);

    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    LoadSettings(fifo, lgIndex);  // returns instead of waiting for a writer
    EXPECT_EQ(lgIndex, 2);

    // This is valid JSON whose padding alone reaches the size limit, so an lgIndex of 1 would show
    // that the file was parsed despite its size.
    std::string huge =
        "{\"lgIndex\": 1, \"pad\": \"" + std::string(kMaxSettingsFileBytes, 'x') + "\"}";
    LoadSettings(folder.Write("huge", huge), lgIndex);
    EXPECT_EQ(lgIndex, 2);
}

TEST(LanguagePicker, EntriesAndSelection) {
    EXPECT_STREQ(kLanguagePickerEntries[0], "    English");
    EXPECT_STREQ(kLanguagePickerEntries[1], "    Fran\u00e7ais");
    EXPECT_STREQ(kLanguagePickerEntries[3], "    Espa\u00f1ol");
    EXPECT_STREQ(kLanguagePickerEntries[4], "    \u65e5\u672c\u8a9e");
    EXPECT_STREQ(kLanguagePickerEntries[5], "    \u7b80\u4f53\u4e2d\u6587");
    EXPECT_EQ(LanguagePickerSelection(3), 3u);
    EXPECT_EQ(LanguagePickerSelection(0), 0u);
    // An index with no entry gives an empty optional, not the first language.
    EXPECT_FALSE(LanguagePickerSelection(9).has_value());
    EXPECT_FALSE(LanguagePickerSelection(-1).has_value());
}

}  // namespace
}  // namespace tarn
