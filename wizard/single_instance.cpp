/*
 * Keeps a second copy of the program from running by holding an flock on a lock file, and turns
 * the outcome into an exit status for start-up. Every entry point ends in TakeSingleInstanceLock,
 * which records the path and process id under a mutex. The kernel drops the lock when the process
 * ends, so a file left on disk does not block the next start.
 */
#include "wizard/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <ostream>

#include "common/log.h"
#include "common/xdg_paths.h"

namespace tarn {
namespace {

std::mutex heldMutex;
std::string heldPath;  // the lock this process holds; its descriptor stays open until exit
pid_t heldBy = 0;      // a forked child inherits the descriptor but did not take the lock

}  // namespace

std::string DefaultInstanceLockPath() {
    return XdgRuntimeDir() + "/tarn-update/instance.lock";
}

LockResult TakeSingleInstanceLock(const std::string& lockPath, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        log::Error("single-instance lock: {}", why);
        return LockResult::Failed;
    };
    std::lock_guard<std::mutex> lock(heldMutex);
    // A second open of the same file would conflict with this process's own flock, so a repeated
    // call is answered from memory. A forked child has another process id, goes on to flock and
    // gets HeldElsewhere while the inherited descriptor is open.
    if (!heldPath.empty() && heldBy == ::getpid())
        return heldPath == lockPath ? LockResult::Held
                                    : fail(lockPath + ": this process holds " + heldPath);

    const std::size_t slash = lockPath.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (auto bad = EnsurePrivateFolder(lockPath.substr(0, slash))) return fail(*bad);
    }
    // O_CLOEXEC keeps a program started from here from holding the lock after this process ends;
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(lockPath + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may overwrite errno.
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) return LockResult::HeldElsewhere;
        return fail(lockPath + ": " + std::strerror(why));
    }
    heldBy = ::getpid();
    heldPath = lockPath;  // fd is deliberately never closed: the lock lives with the process
    return LockResult::Held;
}

bool HoldSingleInstanceLock(const std::string& lockPath) {
    return TakeSingleInstanceLock(lockPath) == LockResult::Held;
}

bool HoldSingleInstanceLock() {
    return HoldSingleInstanceLock(DefaultInstanceLockPath());
}

std::optional<int> RefuseSecondInstance(const std::string& lockPath, std::ostream& out,
                                        std::ostream& err) {
    std::string error;
    switch (TakeSingleInstanceLock(lockPath, &error)) {
        case LockResult::Held:
            return std::nullopt;
        case LockResult::HeldElsewhere:
            out << kSecondInstanceMessage << "\n";
            return 0;
        case LockResult::Failed:
            break;
    }
    err << "tarn-update: cannot create the single-instance lock: " << error << "\n";
    return kExitLockFailed;
}

std::optional<int> RefuseSecondInstance(const std::string& lockPath, std::ostream& out) {
    return RefuseSecondInstance(lockPath, out, out);
}

}  // namespace tarn
