#include "wizard/single_instance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace tarn {
namespace {

using tarn::testing::TempFolder;

struct ChildResult {
    int exitStatus;
    std::string output;
};

// Runs the start-up check in a fresh child process, as a second start of the tool would.
ChildResult StartInChild(const std::string& lockPath) {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::ostringstream out;
        auto refused = RefuseSecondInstance(lockPath, out);
        std::string text = out.str() + (refused ? "" : "started\n");
        if (::write(pipeFds[1], text.data(), text.size()) < 0) _exit(3);
        _exit(refused ? *refused : 42);
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(SingleInstance, SecondProcessGetsTheMessageAndExitsZero) {
    TempFolder folder;
    const std::string lockPath = folder.File("run/instance.lock");

    // Nobody holds the lock: the child starts.
    ChildResult first = StartInChild(lockPath);
    EXPECT_EQ(first.exitStatus, 42);
    EXPECT_EQ(first.output, "started\n");

    // This process holds it (as a running tool would): the child is refused.
    ASSERT_TRUE(HoldSingleInstanceLock(lockPath));
    ASSERT_TRUE(HoldSingleInstanceLock(lockPath));  // asking again keeps it
    ChildResult second = StartInChild(lockPath);
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_EQ(second.output,
              "TarnW_FW_Upgrade Tool is running, you can't run the two or more programs at the "
              "same time.\n");

    // The lock lives as long as the process: a fresh open in this process cannot take it.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

}  // namespace
}  // namespace tarn
