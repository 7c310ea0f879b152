// The program's --help, --version and usage errors, as a shell user sees them: which stream,
// which exit status, which first line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace tarn {
namespace {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

RunResult RunProgram(const std::vector<std::string>& args) {
    testing::TempFolder folder;
    const std::string outPath = folder.File("out"), errPath = folder.File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<std::string> words = {TARN_UPDATE_BIN};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // No settings file of the machine's user may change what the program answers.
    std::string config = "XDG_CONFIG_HOME=" + folder.Path();
    std::vector<char*> env = {config.data()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(*e);
    env.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = testing::ReadFile(outPath);
    result.err = testing::ReadFile(errPath);
    return result;
}

TEST(CliConventions, VersionAndHelpGoToStandardOutputAndSucceed) {
    RunResult version = RunProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')),
              std::string("tarn-update ") + TARN_VERSION);
    EXPECT_NE(version.out.find("\nCopyright (C) "), std::string::npos);
    EXPECT_EQ(version.err, "");

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"check", "--help"}, {"flash", "--help"}}) {
        SCOPED_TRACE(args.back());
        RunResult help = RunProgram(args);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("Usage: tarn-update ", 0), 0u);
        EXPECT_NE(help.out.find("--version"), std::string::npos);
        EXPECT_EQ(help.err, "");
    }
}

TEST(CliConventions, UsageErrorsPointToHelpOnStandardErrorWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--no-such-option"},
        {"no-such-command"},
        {"check", "--region"},               // value missing
        {"devices", "--region", "1"},        // an option of another command
        {"check", "--time-scale", "0"},      // out of range
        {"check", "--wifi-port", "eighty"},  // a setting of the wrong type
        {"flash", "--demo"},                 // neither image given
        {"--version=1"},                     // a flag with a value
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        RunResult run = RunProgram(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("tarn-update: ", 0), 0u) << run.err;
        const std::string tail = "Try 'tarn-update --help' for more information.\n";
        ASSERT_GE(run.err.size(), tail.size());
        EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail);
    }
}

TEST(CliConventions, FlashNamesTheValueItsOptionsTake) {
    for (const char* option : {"--mcu", "--dsp"}) {
        SCOPED_TRACE(option);
        RunResult run = RunProgram({"flash", option});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(std::string("'") + option + "' needs FILE"), std::string::npos)
            << run.err;
    }
}

TEST(CliConventions, FlashRefusesANonImageBeforeLookingForTheSpeaker) {
    testing::TempFolder folder;
    const std::string empty = folder.Write("empty.bin", "");
    for (const std::string& file : {empty, folder.Path(), std::string("/dev/zero")}) {
        SCOPED_TRACE(file);
        RunResult run = RunProgram({"flash", "--mcu", file});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("tarn-update: " + file + ": "), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Update finished"), std::string::npos) << run.out;
    }
}

}  // namespace
}  // namespace tarn
