#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace tarn {

// Keeps the computer from shutting down, sleeping or acting on idleness while an update runs: a
// block lock taken from the login manager (org.freedesktop.login1) over the system bus. The
// lock is a file descriptor the login manager hands out; it holds while the descriptor is open
// and ends when it is closed, also when the process dies. Acquire and Release may be called
// from any thread, any number of times; the destructor releases.
class LogindInhibitor {
  public:
    struct Options {
        std::string busAddress;  // a D-Bus address; empty for the system bus
        std::string what = "shutdown:sleep:idle";
        std::string who = "tarn-update";
        std::string why = "Updating speaker firmware";
        std::string mode = "block";
        int callTimeoutMs = 5000;
    };

    LogindInhibitor();
    explicit LogindInhibitor(Options options);
    ~LogindInhibitor();
    LogindInhibitor(const LogindInhibitor&) = delete;
    LogindInhibitor& operator=(const LogindInhibitor&) = delete;

    // Takes the lock unless it is held already. When it cannot be taken (no system bus, no
    // login manager, refused) the update goes on without it: the first such failure of this
    // object returns why, in technical words for the log; later ones return nothing.
    std::optional<std::string> Acquire();
    // Lets the lock go; does nothing when none is held.
    void Release();
    bool Held() const;

  private:
    // The lock's descriptor, or the reason it could not be had.
    int Inhibit(std::string& reason) const;

    Options options_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    bool told_ = false;
};

}  // namespace tarn
