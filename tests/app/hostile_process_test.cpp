// The tool as a process against hostile servers, files and signals that the test makes
// itself: bounded, prompt, honest about why, and never two writers to one speaker.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/content_server/content_server.h"
#include "tests/catalogue/hostile_server.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace tarn::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One run of the tool with every folder of its own inside `home`.
class Tool {
  public:
    Tool(const TempFolder& home, const std::vector<std::string>& args,
         const std::string& runtimeDir = "")
        : out_(home.File("out-" + std::to_string(++runs_))), err_(out_ + ".err") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT, 0600);
        std::vector<std::string> words = {TARN_UPDATE_BIN};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<std::string> vars = {
            "XDG_DATA_HOME=" + home.File("data"), "XDG_CACHE_HOME=" + home.File("cache"),
            "XDG_CONFIG_HOME=" + home.File("config"), "XDG_STATE_HOME=" + home.File("state"),
            "XDG_RUNTIME_DIR=" + (runtimeDir.empty() ? home.File("run") : runtimeDir)};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("XDG_", 0) != 0) vars.push_back(*e);
        std::vector<char*> argv, env;
        for (auto& w : words) argv.push_back(w.data());
        for (auto& v : vars) env.push_back(v.data());
        argv.push_back(nullptr);
        env.push_back(nullptr);
        posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
    }
    void Signal(int signal) const { kill(pid_, signal); }
    // Waits for the end; the exit status (-1 when killed by a signal).
    int Wait() {
        int raw = 0;
        waitpid(pid_, &raw, 0);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }

  private:
    static inline int runs_ = 0;
    std::string out_, err_;
    pid_t pid_ = -1;
};

int RunTool(const TempFolder& home, const std::vector<std::string>& args,
            std::string* err = nullptr, const std::string& runtimeDir = "") {
    Tool tool(home, args, runtimeDir);
    const int status = tool.Wait();
    if (err) *err = tool.Err() + tool.Out();
    return status;
}

std::vector<std::string> CacheFiles(const TempFolder& home) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(home.File("cache") + "/tarn-update", ignored))
        names.push_back(e.path().filename().string());
    return names;
}

bool WaitFor(const std::function<bool()>& ready) {
    for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Ctrl-C, SIGTERM and a closed terminal end a stalled manifest fetch at once, and its
// partial file goes with it.
TEST(HostileProcess, SignalsEndACheckPromptly) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempFolder home;
        HostileServer trickle([](std::size_t) { return std::string("{"); },
                              std::chrono::milliseconds(500));
        Tool check(home, {"check", "--manifest-url", trickle.Url("/m.json")});
        ASSERT_TRUE(WaitFor([&] { return trickle.Sent() > 0; }));
        const auto start = Clock::now();
        check.Signal(signal);
        EXPECT_EQ(check.Wait(), 128 + signal) << check.Err();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
        EXPECT_TRUE(CacheFiles(home).empty());
        trickle.Stop();
    }
}

// An endless manifest is refused at its cap, a trickle at the deadline; neither stays on disk.
TEST(HostileProcess, CheckAgainstEndlessAndTricklingManifests) {
    TempFolder home;
    HostileServer endless(HostileServer::Bytes(-1));
    std::string err;
    EXPECT_EQ(RunTool(home, {"check", "--manifest-url", endless.Url("/m.json")}, &err), 1);
    EXPECT_NE(err.find("Unable to reach server"), std::string::npos) << err;
    EXPECT_NE(err.find("grew past 1048576 bytes"), std::string::npos) << err;
    EXPECT_TRUE(CacheFiles(home).empty());

    HostileServer trickle([](std::size_t) { return std::string("{"); },
                          std::chrono::milliseconds(100));
    const auto start = Clock::now();
    EXPECT_EQ(RunTool(home,
                      {"check", "--manifest-url", trickle.Url("/m.json"), "--transfer-timeout-ms",
                       "1000"},
                      &err),
              1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
    EXPECT_NE(err.find("not complete within 1000 ms"), std::string::npos) << err;
    EXPECT_TRUE(CacheFiles(home).empty());
}

// Whatever sits at the default config path, every command answers with a clear error (2).
TEST(HostileProcess, HostileConfigFilesAreAClearError) {
    TempFolder home;
    const std::string path = home.File("config") + "/tarn-update/config.json";
    fs::create_directories(fs::path(path).parent_path());
    { std::ofstream(path) << std::string(100000, '['); }
    std::string err;
    EXPECT_EQ(RunTool(home, {"check", "--demo"}, &err), 2);
    EXPECT_NE(err.find(path + ": not valid JSON"), std::string::npos) << err;

    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const auto start = Clock::now();
    EXPECT_EQ(RunTool(home, {"devices", "--demo"}, &err), 2);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
}

// A working folder planted as a symlink (or left open to others) is refused with a message;
// nothing is fetched or deleted, in it or in the current folder.
TEST(HostileProcess, UnsafeWorkingFolderIsRefused) {
    TempFolder home, victim;
    const std::string kept = victim.Write("MCUTarnUpdate.bin", "the user's own file");
    fs::create_directories(home.File("cache"));
    fs::create_directory_symlink(victim.Path(), home.File("cache") + "/tarn-update");
    std::string err;
    EXPECT_EQ(RunTool(home, {"check", "--demo"}, &err), 1);
    EXPECT_NE(err.find("working folder refused"), std::string::npos) << err;
    EXPECT_EQ(RunTool(home, {"--cli", "--demo", "--yes", "--time-scale", "20"}, &err), 1);
    EXPECT_NE(err.find("symbolic link"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(kept), "the user's own file");

    fs::remove(home.File("cache") + "/tarn-update");
    fs::create_directory(home.File("cache") + "/tarn-update");
    fs::permissions(home.File("cache") + "/tarn-update", fs::perms::all);
    EXPECT_EQ(RunTool(home, {"check", "--demo"}, &err), 1);
    EXPECT_NE(err.find("open to other users"), std::string::npos) << err;
}

// A state folder planted as a symlink gets neither the log nor a report written through it:
// every command says so and goes on without its log file, and the wizard, whose report would
// have nowhere to go, does not start (as with the working folder).
TEST(HostileProcess, UnsafeStateFolderIsRefused) {
    TempFolder home, victim;
    const std::string folder = home.File("state") + "/tarn-update";
    fs::create_directories(home.File("state"));
    fs::create_directory_symlink(victim.Path(), folder);
    const std::string why = folder + ": is a symbolic link, not a private folder";
    std::string err;
    EXPECT_EQ(RunTool(home, {"--cli", "--demo", "--yes", "--time-scale", "20"}, &err), 1);
    EXPECT_NE(err.find("tarn-update: warning: no log file: " + why), std::string::npos) << err;
    EXPECT_NE(err.find("tarn-update: state folder refused: " + why), std::string::npos) << err;
    EXPECT_EQ(RunTool(home, {"check", "--demo"}, &err), 0) << err;
    EXPECT_NE(err.find("tarn-update: warning: no log file: " + why), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(victim.Path()));
    EXPECT_TRUE(fs::is_symlink(folder));
}

// A lock file that cannot be made is said so and fails; one held by another process keeps
// flash and devices away from the speaker.
TEST(HostileProcess, SingleInstanceLockForEveryWriter) {
    TempFolder home;
    const std::string notAFolder = home.Write("runtime-is-a-file", "");
    std::string err;
    EXPECT_EQ(RunTool(home, {"--cli", "--demo", "--yes"}, &err, notAFolder), 1);
    EXPECT_NE(err.find("cannot create the single-instance lock"), std::string::npos) << err;
    const std::string image = home.Write("mcu.bin", std::string(2048, 'm'));
    EXPECT_EQ(RunTool(home, {"flash", "--mcu", image}, &err, notAFolder), 1);
    EXPECT_NE(err.find("cannot create the single-instance lock"), std::string::npos) << err;

    // This test plays the wizard that runs: it holds the lock the tool takes.
    fs::create_directories(home.File("run") + "/tarn-update");
    const std::string lockPath = home.File("run") + "/tarn-update/instance.lock";
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string socketPath = home.File("hid.sock");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"flash", "--mcu", image, "--hid-socket", socketPath},
          {"devices", "--hid-socket", socketPath}}) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(RunTool(home, args, &err), 1);
        EXPECT_NE(err.find("is running, you can't run the two or more programs"), std::string::npos)
            << err;
        EXPECT_FALSE(fs::exists(socketPath)) << "stopped before listening for a speaker";
    }
    close(fd);
}

// Checks started together on one working folder all succeed.
TEST(HostileProcess, ConcurrentChecksDoNotFail) {
    TempFolder home;
    sim::ContentServer server;
    ASSERT_TRUE(server.Start());
    std::vector<std::unique_ptr<Tool>> checks;
    checks.reserve(12);
    for (int i = 0; i < 12; ++i)
        checks.push_back(std::make_unique<Tool>(
            home, std::vector<std::string>{"check", "--manifest-url", server.ManifestUrl()}));
    for (auto& check : checks) EXPECT_EQ(check->Wait(), 0) << check->Err();
    server.Stop();
}

// A closed terminal closes the wizard like its close button: the report is written.
TEST(HostileProcess, HangUpClosesTheWizardWithItsReport) {
    TempFolder home;
    Tool wizard(home, {"--cli", "--demo", "--yes"});
    ASSERT_TRUE(WaitFor([&] { return wizard.Out().find("== ") != std::string::npos; }));
    wizard.Signal(SIGHUP);
    EXPECT_EQ(wizard.Wait(), 3) << wizard.Out() << wizard.Err();
    EXPECT_NE(wizard.Out().find("Report written to " + home.File("state") + "/tarn-update/"),
              std::string::npos)
        << wizard.Out();
}

}  // namespace
}  // namespace tarn::testing
