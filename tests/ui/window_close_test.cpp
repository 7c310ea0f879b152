// The real tarn-update in a real X server (run_under_xvfb.sh), closed as a desktop closes a
// window: another X client sends it WM_DELETE_WINDOW, as a window manager does for the title bar,
// the taskbar's "Close window" or Alt+F4.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/ui/desktop_client.h"

namespace tarn::testing {
namespace {

using namespace std::chrono_literals;

// tarn-update started with its folders inside `home` and the X display of this test.
class ToolProcess {
  public:
    ToolProcess(const TempFolder& home, const std::vector<std::string>& arguments) {
        std::vector<std::string> env = {
            "HOME=" + home.Path(),
            "XDG_DATA_HOME=" + home.File("data"),
            "XDG_CACHE_HOME=" + home.File("cache"),
            "XDG_CONFIG_HOME=" + home.File("config"),
            "XDG_STATE_HOME=" + home.File("state"),
            "PATH=/usr/bin:/bin",
            "QT_QPA_PLATFORM=xcb",
        };
        for (const char* name : {"DISPLAY", "XAUTHORITY"})
            if (const char* value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        std::vector<std::string> args = {TARN_UPDATE_BINARY};
        args.insert(args.end(), arguments.begin(), arguments.end());
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv, envp;
            for (auto& word : args) argv.push_back(word.data());
            argv.push_back(nullptr);
            for (auto& entry : env) envp.push_back(entry.data());
            envp.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~ToolProcess() {
        if (pid_ > 0 && Running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    void Signal(int signal) {
        if (Running()) kill(pid_, signal);
    }

    bool Running() {
        if (status_ >= 0) return false;
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return false;
    }
    // The exit status; -1 when it did not exit within `limit`.
    int Wait(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return status_;
    }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

std::string LogText(const TempFolder& home) {
    return ReadFile(home.File("state") + "/tarn-update/tarn-update.log");
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(DesktopClose, WhileTheMasterIsWrittenAsksAndTheFlashEnds) {
    DesktopClient desktop;
    ASSERT_TRUE(desktop.Connected());
    TempFolder home;
    ToolProcess tool(home, {"--demo", "--yes", "--time-scale", "20", "--demo-image-kb", "512",
                            "--demo-outdated", "mcu,dsp"});
    ASSERT_TRUE(WaitFor([&] { return !desktop.Shown("Tarn").empty(); }));
    // The master's images take about 15 s at this scale, from half a second after the start on
    // (the log, written at the end, tells the page the request came on).
    std::this_thread::sleep_for(3s);
    const DesktopClient::WindowId window = desktop.Shown("Tarn").front();
    const std::size_t shownBefore = desktop.Shown().size();
    desktop.RequestClose(window);
    // Measured before: the tool had ended within 2 s of such a request.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(tool.Running()) << LogText(home);
    EXPECT_EQ(desktop.Shown("Tarn").size(), 1u);
    EXPECT_GT(desktop.Shown().size(), shownBefore);  // the question over the window
    EXPECT_EQ(tool.Wait(90s), 0) << LogText(home);
    const std::string log = LogText(home);
    EXPECT_NE(log.find("a close of the window was asked for on page 12"), std::string::npos) << log;
    EXPECT_NE(log.find("page 15 shown"), std::string::npos) << log;
    EXPECT_NE(log.find("the update goes on"), std::string::npos) << log;
}

TEST(DesktopClose, BeforeTheUpdateClosesAtOnce) {
    DesktopClient desktop;
    ASSERT_TRUE(desktop.Connected());
    TempFolder home;
    ToolProcess tool(home, {"--demo", "--time-scale", "20"});
    ASSERT_TRUE(WaitFor([&] { return !desktop.Shown("Tarn").empty(); }));
    desktop.RequestClose(desktop.Shown("Tarn").front());
    EXPECT_EQ(tool.Wait(20s), 3) << LogText(home);
    EXPECT_EQ(LogText(home).find("asked first"), std::string::npos) << LogText(home);
}

// Signals reach the attended window through a descriptor, not a timer that polls: each still
// closes it at once before the update (Ctrl-C, SIGTERM, a closed terminal).
TEST(WindowSignals, EachClosesTheWindowAtOnceBeforeTheUpdate) {
    DesktopClient desktop;
    ASSERT_TRUE(desktop.Connected());
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempFolder home;
        ToolProcess tool(home, {"--demo", "--time-scale", "20"});
        ASSERT_TRUE(WaitFor([&] { return !desktop.Shown("Tarn").empty(); }));
        tool.Signal(signal);
        EXPECT_EQ(tool.Wait(5s), 3) << LogText(home);
    }
}

}  // namespace
}  // namespace tarn::testing
