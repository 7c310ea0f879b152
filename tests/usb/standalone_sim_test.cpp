// The standalone simulator program and the tool as separate processes on one socket path.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <thread>

#include "tests/support/temp_folder.h"

// POSIX leaves this declaration to the program. It stands outside the namespaces so that it names
// the C library's variable, which hands the test's environment to the children.
extern char** environ;

namespace tarn {
namespace {

// Starts args[0], which must be a path since PATH is not searched, with its standard output going
// to a freshly truncated `output`. Returns -1 on failure; otherwise the caller has to reap the
// process with WaitFor.
pid_t Spawn(const std::vector<std::string>& args, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers refer to the strings in `args`, which outlive the call, and the list must end
    // with a null pointer.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Errors come back as the return value, and pid is unspecified then, so it is set to -1 for
    // the callers' check.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the process had to be killed after `limit`.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait ends soon, and it keeps the killed child from
            // staying a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Death by a signal also gives -1, so a simulator that SIGTERM simply killed would fail the
    // test: it has to handle the signal and exit with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Run {
    std::vector<std::string> tool;
    std::vector<std::string> simulator;
};

TEST(StandaloneSimulatorTest, DrivesTheToolOverItsSocket) {
    testing::TempFolder folder;
    const std::string socket = folder.File("speaker.sock");
    const std::string image = folder.Write("mcu.bin", std::string(4500, '\x5A') + "tail");
    const std::string saved = folder.File("received.bin");
    const std::string toolOut = folder.File("tool.out"), simOut = folder.File("sim.out");

    // `devices` reads what the simulator was told to report.
    pid_t tool = Spawn({TARN_UPDATE_BIN, "devices", "--json", "--hid-socket", socket}, toolOut);
    ASSERT_GT(tool, 0);
    pid_t sim = Spawn({TARN_SPEAKER_SIM_BIN, "--hid-socket", socket, "--master-mcu", "2.3.4",
                       "--slave-dsp", "5.6.7", "--slave-state", "0"},
                      simOut);
    ASSERT_GT(sim, 0);
    // The tool must finish before the simulator is told to stop, as it needs the answers until
    // then.
    EXPECT_EQ(WaitFor(tool, std::chrono::seconds(60)), 0);
    kill(sim, SIGTERM);
    EXPECT_EQ(WaitFor(sim, std::chrono::seconds(20)), 0);
    // The searches include the JSON writer's spaces around the colon. The slave state 0 given
    // above is what must show up as linked.
    const std::string devices = testing::ReadFile(toolOut);
    EXPECT_NE(devices.find("\"mcu\" : \"2.3.4\""), std::string::npos) << devices;
    EXPECT_NE(devices.find("\"dsp\" : \"5.6.7\""), std::string::npos) << devices;
    EXPECT_NE(devices.find("\"linked\" : true"), std::string::npos) << devices;

    // `flash` sends an image that the simulator stores byte for byte.
    tool = Spawn(
        {TARN_UPDATE_BIN, "flash", "--hid-socket", socket, "--mcu", image, "--time-scale", "20"},
        toolOut);
    ASSERT_GT(tool, 0);
    // Both processes get the same time scale, so that their delays and time limits still fit each
    // other; WaitFor's limits stay in real seconds.
    sim = Spawn(
        {TARN_SPEAKER_SIM_BIN, "--hid-socket", socket, "--time-scale", "20", "--save-mcu", saved},
        simOut);
    ASSERT_GT(sim, 0);
    EXPECT_EQ(WaitFor(tool, std::chrono::seconds(60)), 0) << testing::ReadFile(toolOut);
    kill(sim, SIGTERM);
    EXPECT_EQ(WaitFor(sim, std::chrono::seconds(20)), 0);
    // Compared after the simulator has exited, when nothing can still be writing the file. The
    // "tail" gives the uniform image a distinct end.
    EXPECT_EQ(testing::ReadFile(saved), testing::ReadFile(image));
    EXPECT_NE(testing::ReadFile(toolOut).find("Update finished"), std::string::npos);
}

}  // namespace
}  // namespace tarn
