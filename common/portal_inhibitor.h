#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarn {

// Asks the desktop session not to log out, suspend or go idle while an update runs, through
// the XDG desktop portal's Inhibit on the session bus. The inhibition is a Request object the
// portal makes for this caller; it ends when Close is called on it, or when the caller's bus
// connection closes, so the connection stays open while the inhibition is held. Acquire and
// Release may be called from any thread, any number of times; the destructor releases.
class PortalInhibitor {
  public:
    // The portal's flags.
    static constexpr std::uint32_t kLogout = 1;
    static constexpr std::uint32_t kSuspend = 4;
    static constexpr std::uint32_t kIdle = 8;

    struct Options {
        std::string busAddress;  // a D-Bus address; empty for the session bus
        std::uint32_t flags = kLogout | kSuspend | kIdle;
        std::string reason = "Updating speaker firmware";
        int callTimeoutMs = 5000;
    };

    PortalInhibitor();
    explicit PortalInhibitor(Options options);
    ~PortalInhibitor();
    PortalInhibitor(const PortalInhibitor&) = delete;
    PortalInhibitor& operator=(const PortalInhibitor&) = delete;

    // Asks for the inhibition unless it is held already. Returns why it could not be had (no
    // session bus, no portal, refused); the caller goes on without it.
    std::optional<std::string> Acquire();
    // Ends the inhibition and closes the connection; does nothing when none is held.
    void Release();
    bool Held() const;

  private:
    struct Request;  // the open connection and the request's object path

    Options options_;
    mutable std::mutex mutex_;
    std::unique_ptr<Request> request_;
};

}  // namespace tarn
