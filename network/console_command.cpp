#include "network/console_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#include "common/thread_name.h"

extern char** environ;

namespace tarn {
namespace {

std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The readers look for the tools' own English words ("packets transmitted", "received"); a
// tool translated into the user's language would hide them, so children run in the C locale.
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.rfind("LC_ALL=", 0) != 0) entries.emplace_back(text);
    }
    entries.emplace_back("LC_ALL=C");
    return entries;
}

// Spawns argv with standard output and error on `outFd` (or /dev/null when -1). Returns -1,
// with the reason in `error` when given, when it cannot be started.
pid_t Spawn(const std::vector<std::string>& argv, int outFd, int closeFd, int* error = nullptr) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = ENOENT;
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
    auto pointers = ArgvPointers(argv);
    const std::vector<std::string> environment = ChildEnvironment();
    auto environmentPointers = ArgvPointers(environment);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(),
                                    environmentPointers.data());
    if (failed != 0) {
        pid = -1;
        if (error) *error = failed;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Reap(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Reaps detached children: one thread per child would be unjoinable, so one thread waits for
// them all and ends when none is left; it is joined before a new one starts and at exit.
class DetachedChildren {
  public:
    ~DetachedChildren() {
        std::unique_lock lock(mutex_);
        drained_.wait(lock, [this] { return Drained(); });
        lock.unlock();
        if (reaper_.joinable()) reaper_.join();
    }

    void Add(pid_t pid) {
        std::unique_lock lock(mutex_);
        children_.push_back(pid);
        if (!reaping_) {
            if (reaper_.joinable()) reaper_.join();  // the previous reaper has finished
            reaping_ = true;
            reaper_ = std::thread([this] {
                NameThisThread("reaper");
                Run();
            });
        }
    }

    void WaitAll() {
        std::unique_lock lock(mutex_);
        drained_.wait(lock, [this] { return Drained(); });
    }

  private:
    // The reaper takes a child off the list before it waits for it, so an empty list alone
    // does not mean every child was reaped.
    bool Drained() const { return children_.empty() && !reaping_; }

    void Run() {
        std::unique_lock lock(mutex_);
        while (!children_.empty()) {
            pid_t pid = children_.back();
            children_.pop_back();
            lock.unlock();
            Reap(pid);
            lock.lock();
        }
        reaping_ = false;
        drained_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable drained_;
    std::vector<pid_t> children_;
    bool reaping_ = false;
    std::thread reaper_;
};

DetachedChildren& Detached() {
    static DetachedChildren children;
    return children;
}

}  // namespace

std::string RunConsoleCommand(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = Spawn(argv, fds[1], fds[0]);
    close(fds[1]);  // the pipe breaks when the program ends
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    std::string output;
    char buffer[4096];
    while (true) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fds[0]);
    Reap(pid);
    return output;
}

void RunConsoleCommandsTogether(
    const std::vector<std::vector<std::string>>& argvs, std::chrono::milliseconds deadline,
    const std::function<void(std::size_t index, const ConsoleRun& run)>& done) {
    struct Child {
        int fd = -1;
        pid_t pid = -1;
        ConsoleRun run;
    };
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::vector<Child> children(argvs.size());
    for (std::size_t i = 0; i < argvs.size(); ++i) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            children[i].run.startError = errno;
            continue;
        }
        children[i].pid = Spawn(argvs[i], fds[1], fds[0], &children[i].run.startError);
        close(fds[1]);
        if (children[i].pid < 0) {
            close(fds[0]);
            continue;
        }
        children[i].fd = fds[0];
    }
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].fd < 0) done(i, children[i].run);

    // The program has ended and closed its output, or is stopped: it is reaped and reported.
    const auto finish = [&](std::size_t i) {
        Child& child = children[i];
        close(child.fd);
        child.fd = -1;
        if (child.run.stopped) kill(child.pid, SIGKILL);
        Reap(child.pid);
        child.pid = -1;
        done(i, child.run);
    };
    char buffer[4096];
    std::vector<pollfd> waiting;
    std::vector<std::size_t> owner;
    while (true) {
        waiting.clear();
        owner.clear();
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (children[i].fd < 0) continue;
            waiting.push_back({children[i].fd, POLLIN, 0});
            owner.push_back(i);
        }
        if (waiting.empty()) break;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const int ready = left.count() <= 0 ? 0
                                            : poll(waiting.data(), waiting.size(),
                                                   static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {  // the deadline (a poll error cannot happen with valid descriptors)
            for (std::size_t i : owner) {
                children[i].run.stopped = true;
                finish(i);
            }
            break;
        }
        for (std::size_t w = 0; w < waiting.size(); ++w) {
            if (waiting[w].revents == 0) continue;
            Child& child = children[owner[w]];
            const ssize_t n = read(child.fd, buffer, sizeof buffer);
            if (n > 0)
                child.run.output.append(buffer, static_cast<std::size_t>(n));
            else if (!(n < 0 && (errno == EINTR || errno == EAGAIN)))
                finish(owner[w]);
        }
    }
}

bool StartDetachedCommand(const std::vector<std::string>& argv) {
    const pid_t pid = Spawn(argv, -1, -1);
    if (pid < 0) return false;
    Detached().Add(pid);
    return true;
}

void WaitForDetachedCommands() {
    Detached().WaitAll();
}

}  // namespace tarn
