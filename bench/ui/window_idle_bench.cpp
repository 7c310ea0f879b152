// The wizard window at rest: the real tool (tarn-update --demo) on page 0, waiting for Next,
// measured from outside over a span of seconds. Prints the CPU its own threads use, in
// percent of one core, and their wake-ups a second, beside the bound of 0.2 % and the rate of
// the design's own timers (10 ms, 100 ms, 1 s and 10 s). The simulated speakers of the demo
// run in the same process; their threads, which the tool does not name, are shown apart. The
// platform is offscreen unless QT_QPA_PLATFORM says otherwise. Usage: bench_window_idle [SECONDS]
// (default 10)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_args.h"

extern char** environ;

namespace {

const char* const kUnnamed = "(not the tool's)";

struct Use {
    double cpuSeconds = 0;
    long wakeUps = 0;
};

// The tool's own threads of process `pid` (the main thread and those named "tarn-..."), by
// name: the time each spent on a CPU (schedstat, in nanoseconds) and its context switches.
std::map<std::string, Use> ToolThreadsOf(pid_t pid) {
    std::map<std::string, Use> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (!folder) return threads;
    while (const dirent* entry = readdir(folder)) {
        const long tid = tarn::bench::ParseNumber<long>(entry->d_name).value_or(0);
        if (tid <= 0) continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::string name;
        std::getline(std::ifstream(task + "/comm"), name);
        // Threads the tool did not name keep the process's name: the demo's simulators and
        // the libraries' helpers. They are shown apart, outside the tool's sum.
        const bool unnamed = name == "tarn-update";
        if (tid != pid && !unnamed && name.rfind("tarn-", 0) != 0) continue;
        Use& use = threads[tid == pid ? "main" : unnamed ? kUnnamed : name];
        unsigned long long onCpuNs = 0;
        std::ifstream(task + "/schedstat") >> onCpuNs;
        use.cpuSeconds += static_cast<double>(onCpuNs) / 1e9;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                use.wakeUps += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
    closedir(folder);
    return threads;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? tarn::bench::ParseNumber<int>(argv[1]).value_or(0) : 10;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: bench_window_idle [SECONDS]\n");
        return 2;
    }
    char pattern[] = "/tmp/tarn-idle-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string home = pattern;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_", 0) != 0) env.push_back(entry);
    }
    for (const char* folder : {"DATA", "CACHE", "CONFIG", "STATE", "RUNTIME"})
        env.push_back(std::string("XDG_") + folder +
                      (std::string(folder) == "RUNTIME" ? "_DIR=" : "_HOME=") + home + "/" +
                      folder);
    env.push_back("XDG_CONFIG_DIRS=" + home + "/etc");
    if (!std::getenv("QT_QPA_PLATFORM")) env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = TARN_UPDATE_BINARY, demo = "--demo";
    char* args[] = {program.data(), demo.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "bench_window_idle: cannot start %s\n", args[0]);
        return 1;
    }

    // Page 0 is up when the log says so (each line reaches the file as it is logged).
    const std::string log = home + "/STATE/tarn-update/tarn-update.log";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto pageZero = [&] {
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        return text.find("page 0 shown") != std::string::npos;
    };
    while (!pageZero() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int status = 0;
    if (!pageZero()) {
        std::fprintf(stderr, "bench_window_idle: page 0 did not show within 60 s\n");
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the first frames settle
    const auto before = ToolThreadsOf(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = ToolThreadsOf(pid);
    const double span =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGKILL);  // by its id; nothing of the demo outlives it
    waitpid(pid, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);

    Use total;
    std::vector<std::string> lines;
    for (const auto& [name, use] : after) {
        const auto earlier = before.find(name);
        const Use was = earlier == before.end() ? Use{} : earlier->second;
        const double cpu = use.cpuSeconds - was.cpuSeconds;
        const long wakes = use.wakeUps - was.wakeUps;
        if (name != kUnnamed) {
            total.cpuSeconds += cpu;
            total.wakeUps += wakes;
        }
        char line[128];
        std::snprintf(line, sizeof line, "    %-16s %7.1f wake-ups/s  %6.3f %%\n", name.c_str(),
                      static_cast<double>(wakes) / span, 100.0 * cpu / span);
        lines.push_back(line);
    }
    const double percent = 100.0 * total.cpuSeconds / span;
    const double wakeUps = static_cast<double>(total.wakeUps) / span;
    constexpr double kDesignTimersPerSecond = 100 + 10 + 1 + 0.1;
    std::printf("window at rest on page 0, %d s: CPU %.3f %% of a core (bound 0.2 %%): %s\n",
                seconds, percent, percent <= 0.2 ? "within" : "OVER");
    std::printf("  wake-ups of the tool's threads: %.1f a second (the design's timers: %.1f)\n",
                wakeUps, kDesignTimersPerSecond);
    for (const std::string& line : lines) std::fputs(line.c_str(), stdout);
    return 0;
}
