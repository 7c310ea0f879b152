/*
 * Runs real programs through the console command functions in their three forms: one command whose
 * output is returned, several at once under a shared deadline, and detached ones. Besides output,
 * the tests check that no child process is left behind, which they ask of the whole test process.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "network/console_command.h"

namespace tarn {
namespace {

TEST(ConsoleCommand, RunsAnArgumentVectorWithoutAShell) {
    // A shell would split at the semicolon, expand $(id) and squeeze the two spaces; here each
    // argument reaches echo unchanged.
    EXPECT_EQ(RunConsoleCommand({"echo", "1.1.1.1;reboot", "$(id)", "a  b"}),
              "1.1.1.1;reboot $(id) a  b\n");
    EXPECT_EQ(RunConsoleCommand({"ls", "/no/such/folder/at/all"}).empty(), false);  // stderr too
    EXPECT_EQ(RunConsoleCommand({"tarn-no-such-program"}), "");
    EXPECT_EQ(RunConsoleCommand({}), "");
}

// Each program reports as it ends: one that cannot be started at once with its reason, one
// that outlives the deadline killed by its id at the deadline.
TEST(ConsoleCommand, ProgramsRunTogetherReportAsEachEnds) {
    struct Ended {
        std::size_t index;
        std::string output;
        int startError;
        bool stopped;
        bool operator==(const Ended&) const = default;
    };
    std::vector<Ended> ended;
    const auto start = std::chrono::steady_clock::now();
    // Expected order of ending: program 1 fails to start, 2 ends after 0.1 s, 0 after 1.5 s, and 3
    // is stopped at 2.5 s. The exec turns the shell itself into sleep, so killing that one id
    // leaves no grandchild behind.
    RunConsoleCommandsTogether(
        {{"sh", "-c", "sleep 1.5; echo slow"},
         {"tarn-no-such-program"},
         {"sh", "-c", "sleep 0.1; echo quick >&2"},
         {"sh", "-c", "echo hung; exec sleep 60"}},
        std::chrono::milliseconds(2500), [&](std::size_t index, const ConsoleRun& run) {
            ended.push_back({index, run.output, run.startError, run.stopped});
        });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ended, (std::vector<Ended>{{1, "", ENOENT, false},
                                         {2, "quick\n", 0, false},
                                         {0, "slow\n", 0, false},
                                         {3, "hung\n", 0, true}}));
    EXPECT_LT(took, std::chrono::seconds(10)) << "the hung program held the caller";
    // With WNOHANG, waitpid returns 0 while a child still runs and its id if it is a zombie; only
    // -1 with ECHILD means there are no children.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // every child was reaped
    EXPECT_EQ(errno, ECHILD);
}

TEST(ConsoleCommand, ToolsRunInTheCLocaleWhateverTheUserChose) {
    const char* before = std::getenv("LC_ALL");
    // Copied because the setenv below may invalidate the pointer from getenv.
    const std::string saved = before ? before : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const std::string seen = RunConsoleCommand({"printenv", "LC_ALL"});
    // Put back before the check, and removed again if it was unset, so later tests see the
    // environment they started with.
    if (before)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_EQ(seen, "C\n");
}

TEST(ConsoleCommand, DetachedChildrenAreReaped) {
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(StartDetachedCommand({"true"}));
    EXPECT_FALSE(StartDetachedCommand({"tarn-no-such-program"}));
    // Starting does not wait for the end, so the children must be waited for before asking whether
    // any is left.
    WaitForDetachedCommands();
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // no child left, not even a zombie
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace tarn
