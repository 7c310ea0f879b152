#include "wizard/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <mutex>
#include <ostream>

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

bool HoldSingleInstanceLock(const std::string& lockPath) {
    std::lock_guard<std::mutex> lock(heldMutex);
    if (!heldPath.empty() && heldBy == ::getpid()) return heldPath == lockPath;

    const std::size_t slash = lockPath.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (EnsurePrivateFolder(lockPath.substr(0, slash))) return false;
    }
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    heldBy = ::getpid();
    heldPath = lockPath;  // fd is deliberately never closed: the lock lives with the process
    return true;
}

bool HoldSingleInstanceLock() {
    return HoldSingleInstanceLock(DefaultInstanceLockPath());
}

std::optional<int> RefuseSecondInstance(const std::string& lockPath, std::ostream& out) {
    if (HoldSingleInstanceLock(lockPath)) return std::nullopt;
    out << kSecondInstanceMessage << "\n";
    return 0;
}

}  // namespace tarn
