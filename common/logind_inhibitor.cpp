/*
 * Takes the lock by one call to the login manager and keeps only a copy of the descriptor it
 * answers with. The bus connection lives just for that call, since the open descriptor alone
 * carries the lock. mutex_ guards the descriptor and the told-once flag across Acquire, Release
 * and Held.
 */
#include "common/logind_inhibitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "common/sd_bus_handles.h"

namespace tarn {

using dbus::BusPtr;
using dbus::MessagePtr;

LogindInhibitor::LogindInhibitor() : LogindInhibitor(Options{}) {}

LogindInhibitor::LogindInhibitor(Options options) : options_(std::move(options)) {}

LogindInhibitor::~LogindInhibitor() {
    Release();
}

std::optional<std::string> LogindInhibitor::Acquire() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (fd_ >= 0) return std::nullopt;
    std::string reason;
    // Runs with mutex_ held, so a Release or Held from another thread waits until the bus call has
    // ended.
    fd_ = Inhibit(reason);
    // A repeated failure returns the same nullopt as success; Held() tells the two apart.
    if (fd_ >= 0 || told_) return std::nullopt;
    told_ = true;
    return reason;
}

void LogindInhibitor::Release() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool LogindInhibitor::Held() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return fd_ >= 0;
}

int LogindInhibitor::Inhibit(std::string& reason) const {
    BusPtr bus;
    if (int r = dbus::OpenBus(options_.busAddress, dbus::Bus::System, bus); r < 0) {
        reason = "the system bus cannot be reached (" + dbus::ErrorText(r) + ")";
        return -1;
    }
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &call, "org.freedesktop.login1",
                                           "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "Inhibit");
    // Owned before r is checked, so every return below frees the message; unique_ptr skips the
    // null left by a failed creation.
    MessagePtr callPtr(call);
    if (r >= 0)
        r = sd_bus_message_append(call, "ssss", options_.what.c_str(), options_.who.c_str(),
                                  options_.why.c_str(), options_.mode.c_str());
    if (r < 0) {
        reason = "the request to the login manager cannot be made (" + dbus::ErrorText(r) + ")";
        return -1;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Milliseconds to microseconds, 5000 to 5,000,000, widened first so that the product is not
    // computed in an int.
    const auto timeoutUs = static_cast<std::uint64_t>(options_.callTimeoutMs) * 1000u;
    r = sd_bus_call(bus.get(), call, timeoutUs, &error, &reply);
    MessagePtr replyPtr(reply);
    if (r < 0) {
        reason = "the login manager did not grant the lock (" + dbus::TakeErrorText(error, r) + ")";
        return -1;
    }
    // Starts at -1 so that an answer read without error but without a descriptor is refused too.
    int received = -1;
    if ((r = sd_bus_message_read(reply, "h", &received)) < 0 || received < 0) {
        reason = "the login manager's answer holds no lock";
        return -1;
    }
    // The reply owns its descriptor: keep a copy that no child process inherits.
    const int fd = ::fcntl(received, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) reason = "the lock cannot be kept (" + std::string(std::strerror(errno)) + ")";
    return fd;
}

}  // namespace tarn
