#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarn {

// Base folders of the XDG base-directory rules, each without a trailing slash.
std::string XdgDataHome();    // $XDG_DATA_HOME or ~/.local/share
std::string XdgConfigHome();  // $XDG_CONFIG_HOME or ~/.config
std::string XdgCacheHome();   // $XDG_CACHE_HOME or ~/.cache
std::string XdgStateHome();   // $XDG_STATE_HOME or ~/.local/state
std::string XdgRuntimeDir();  // $XDG_RUNTIME_DIR, or the cache home when unset
// The system-wide config folders of $XDG_CONFIG_DIRS, most important first: its absolute
// entries, or /etc/xdg when it has none.
std::vector<std::string> XdgConfigDirs();

// Makes `path` (and missing parents) a folder only this user can enter: created with mode
// 0700, and refused when it is a symlink, belongs to another user or is open to others.
// Returns an error text, or nothing on success.
[[nodiscard]] std::optional<std::string> EnsurePrivateFolder(const std::string& path);

// The private per-user working folder for downloads, with a trailing slash. Empty, with the
// reason in `error`, when it is a symlink, not a folder, another user's or open to others:
// files are then downloaded and deleted nowhere.
std::string WorkingFolder(std::string* error = nullptr);

// The private per-user folder of the log and the update reports, without a trailing slash:
// $XDG_STATE_HOME/tarn-update. It is not created here.
std::string StateFolder();

// StateFolder(), checked as the working folder is and made when missing. Empty, with the
// reason in `error`, when it is a symlink, not a folder, another user's or open to others:
// nothing is then written through it, neither the log nor a report.
std::string PrivateStateFolder(std::string* error = nullptr);

}  // namespace tarn
