// The log's memory of error lines (the reason a front end prints under an alert), the rotation
// of its file and the HTTP trace's address cleaning.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "common/http_trace.h"
#include "common/log.h"
#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

TEST(RecentErrors, LinesSinceAMarkWithoutTimeStampsAndBounded) {
    const std::uint64_t mark = log::ErrorCount();
    log::Warn("a warning is no reason");
    log::Error("first {}", 1);
    log::Error("second");
    EXPECT_EQ(log::ErrorCount(), mark + 2);
    EXPECT_EQ(log::ErrorsSince(mark), (std::vector<std::string>{"first 1", "second"}));
    EXPECT_EQ(log::ErrorsSince(mark, 1), (std::vector<std::string>{"second"}));
    EXPECT_TRUE(log::ErrorsSince(log::ErrorCount()).empty());
    // Far more lines than are kept: the newest survive, a mark long gone gives what is left.
    for (int i = 0; i < 100; ++i) log::Error("line {}", i);
    EXPECT_EQ(log::ErrorsSince(mark, 2), (std::vector<std::string>{"line 98", "line 99"}));
    EXPECT_EQ(log::ErrorsSince(0, 100).size(), 16u);
}

TEST(RecentErrors, TakingMovesTheMarkSoEachAlertGetsOnlyItsOwnReasons) {
    std::uint64_t mark = log::ErrorCount();
    log::Error("before the first alert");
    EXPECT_EQ(log::TakeErrors(mark), (std::vector<std::string>{"before the first alert"}));
    EXPECT_EQ(mark, log::ErrorCount());
    EXPECT_TRUE(log::TakeErrors(mark).empty());
    log::Error("before the second");
    EXPECT_EQ(log::TakeErrors(mark), (std::vector<std::string>{"before the second"}));
}

TEST(LogFile, RotationKeepsFiveFilesInAllOfAtMostOneMebibyteEach) {
    testing::TempFolder folder;
    ASSERT_EQ(log::Open({folder.Path(), false}), "");
    EXPECT_EQ(log::FilePath(), folder.File("tarn-update.log"));
    // Eight times the bound of one file: the rotation runs again and again.
    const std::string filler(1000, 'x');
    for (int i = 0; i < 8 * 1024; ++i) log::Info("line {} {}", i, filler);
    log::Info("the last line");
    log::Close();

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
        EXPECT_LE(entry.file_size(), 1024u * 1024u) << names.back();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"tarn-update.1.log", "tarn-update.2.log",
                                               "tarn-update.3.log", "tarn-update.4.log",
                                               "tarn-update.log"}));
    EXPECT_NE(testing::ReadFile(folder.File("tarn-update.log")).find("the last line"),
              std::string::npos);
}

// What support reads after a run that was killed or hung: each line is in the file as soon as
// it is logged, on a line of its own whatever outside text it carries, and a wait that fails
// the same way over and over leaves one line and its count instead of a thousand.
TEST(LogFile, EachLineIsInTheFileAtOnceOnOneLineAndRepeatsAreCounted) {
    testing::TempFolder folder;
    ASSERT_EQ(log::Open({folder.Path(), false}), "");
    const std::string file = folder.File("tarn-update.log");
    log::Info("run started");
    EXPECT_NE(testing::ReadFile(file).find("run started\n"), std::string::npos) << "not flushed";

    log::Info("speaker name {}", "\x1b]0;owned\x07\nERROR forged line");
    for (int i = 0; i < 5; ++i) log::Debug("GET http://10.0.0.5/status: failed: refused");
    log::Warn("GET http://10.0.0.5/status: failed: refused");  // another level: a new line
    for (int i = 0; i < 250; ++i) log::Debug("waiting for the module");
    EXPECT_NE(testing::ReadFile(file).find("(the line before was repeated 100 more times)\n"),
              std::string::npos)
        << "a long run is counted as it goes";
    log::Close();

    // Each line as "<level> <words>", without its time and thread.
    std::vector<std::string> lines;
    std::istringstream text(testing::ReadFile(file));
    for (std::string line; std::getline(text, line);) {
        std::istringstream words(line);
        std::string date, time, level;
        words >> date >> time >> level;
        lines.push_back(level + " " + line.substr(line.find("] ") + 2));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "info run started",
                         "info speaker name \\x1b]0;owned\\x07\\x0aERROR forged line",
                         "debug GET http://10.0.0.5/status: failed: refused",
                         "debug (the line before was repeated 4 more times)",
                         "warning GET http://10.0.0.5/status: failed: refused",
                         "debug waiting for the module",
                         "debug (the line before was repeated 100 more times)",
                         "debug (the line before was repeated 100 more times)",
                         "debug (the line before was repeated 49 more times)",
                     }));
}

// A failure's counters go to the file; the memory a front end reads keeps its words alone.
TEST(LogFailure, WordsForTheUserDetailsForTheFile) {
    testing::TempFolder folder;
    ASSERT_EQ(log::Open({folder.Path(), false}), "");
    const std::uint64_t mark = log::ErrorCount();
    log::Failure("error 101 on page 6", "no speaker was found on USB", "USB link: present 0");
    log::Failure("error 302 on page 7", "this version of the tool has expired");
    log::Close();
    EXPECT_EQ(log::ErrorsSince(mark), (std::vector<std::string>{
                                          "no speaker was found on USB",
                                          "this version of the tool has expired",
                                      }));
    const std::string file = testing::ReadFile(folder.File("tarn-update.log"));
    EXPECT_NE(file.find(" error ["), std::string::npos) << file;  // logged as an error
    EXPECT_NE(file.find("error 101 on page 6: no speaker was found on USB; USB link: present 0\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("error 302 on page 7: this version of the tool has expired\n"),
              std::string::npos)
        << file;
}

TEST(HttpTrace, AddressesLoseTheirUserInfoOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@host:8080/a?b=c", "http://host:8080/a?b=c"},
        {"http://host/path@x", "http://host/path@x"},
        {"http://192.168.1.5/goform/x", "http://192.168.1.5/goform/x"},
        {"not an address", "not an address"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(httptrace::WithoutUserInfo(url), shown);
}

}  // namespace
}  // namespace tarn
