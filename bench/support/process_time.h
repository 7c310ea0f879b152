#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "bench/support/bench_args.h"

namespace tarn::bench {

// CPU seconds this process used so far, user and system together.
inline double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Seconds on the steady clock, for differences.
inline double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time and context switches of each of the tool's own threads (named "tarn-..."), and of
// the main thread, keyed by thread id: simulators running in the same process are left out.
struct ThreadUse {
    std::string name;
    double cpuSeconds = 0;
    long switches = 0;
};
inline std::map<long, ThreadUse> ToolThreads() {
    std::map<long, ThreadUse> threads;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return threads;
    while (const dirent* entry = readdir(tasks)) {
        const long tid = ParseNumber<long>(entry->d_name).value_or(0);
        if (tid <= 0) continue;
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(folder + "/comm"), name);
        if (tid != getpid() && name.rfind("tarn-", 0) != 0) continue;
        ThreadUse use;
        use.name = name;
        // The kernel's CPU clock of another thread of this process (what
        // pthread_getcpuclockid builds), in nanoseconds rather than clock ticks.
        const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned long>(tid) << 3) | 6);
        timespec spent{};
        if (clock_gettime(clock, &spent) == 0)
            use.cpuSeconds = static_cast<double>(spent.tv_sec) + spent.tv_nsec / 1e9;
        std::ifstream status(folder + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos) {
                const std::size_t digits = line.find_first_not_of(" \t", line.find(':') + 1);
                if (digits != std::string::npos)
                    use.switches +=
                        ParseNumber<long>(std::string_view(line).substr(digits)).value_or(0);
            }
        threads[tid] = use;
    }
    closedir(tasks);
    return threads;
}

// What the tool's threads used between two snapshots of ToolThreads.
inline ThreadUse ToolThreadsUsed(const std::map<long, ThreadUse>& before,
                                 const std::map<long, ThreadUse>& after) {
    ThreadUse used;
    for (const auto& [tid, use] : after) {
        const auto earlier = before.find(tid);
        used.cpuSeconds +=
            use.cpuSeconds - (earlier != before.end() ? earlier->second.cpuSeconds : 0);
        used.switches += use.switches - (earlier != before.end() ? earlier->second.switches : 0);
    }
    return used;
}

}  // namespace tarn::bench
