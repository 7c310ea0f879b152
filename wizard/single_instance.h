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

// Takes an exclusive lock on `lockPath` unless this process holds it already, and keeps it
// until the process ends. False when another process holds it or the file cannot be opened.
bool HoldSingleInstanceLock(const std::string& lockPath);
bool HoldSingleInstanceLock();

// Start-up's check: when another instance runs, prints the message and gives the exit status
// (0) with which the process ends; otherwise nothing, and the lock is held.
std::optional<int> RefuseSecondInstance(const std::string& lockPath, std::ostream& out);

}  // namespace tarn
