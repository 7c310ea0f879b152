#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace tarn {

inline constexpr char kSecondInstanceMessage[] =
    "TarnW_FW_Upgrade Tool is running, you can't run the two or more programs at the same time.";

// The lock file: $XDG_RUNTIME_DIR/tarn-update/instance.lock (the cache home without a runtime
// folder).
std::string DefaultInstanceLockPath();

enum class LockResult { Held, HeldElsewhere, Failed };

// Takes an exclusive lock on `lockPath` unless this process holds it already, and keeps it
// until the process ends. Failed (with the reason in `error`) when the lock file or its folder
// cannot be made: that is no proof of another instance.
LockResult TakeSingleInstanceLock(const std::string& lockPath, std::string* error = nullptr);
// True only when the lock is held.
bool HoldSingleInstanceLock(const std::string& lockPath);
bool HoldSingleInstanceLock();

// The exit status when the lock file cannot be made.
inline constexpr int kExitLockFailed = 1;

// Start-up's check: when another instance runs, prints the message to `out` and gives the
// exit status 0; when the lock cannot be made, says why on `err` and gives kExitLockFailed;
// otherwise nothing, and the lock is held.
std::optional<int> RefuseSecondInstance(const std::string& lockPath, std::ostream& out,
                                        std::ostream& err);
std::optional<int> RefuseSecondInstance(const std::string& lockPath, std::ostream& out);

}  // namespace tarn
