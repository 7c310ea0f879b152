/*
 * Keeps the computer awake by holding a file descriptor that the login manager hands out over the
 * system bus; the lock lasts until its last copy is closed. Acquire stores what Inhibit returns in
 * fd_ and Release closes it, with mutex_ guarding fd_ and told_. Inhibit opens a connection for
 * each attempt and drops it before returning, so the descriptor alone carries the lock.
 */
#include "common/sleep_inhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace tarn {
namespace {

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

std::string ErrorText(int negativeErrno) {
    return std::strerror(-negativeErrno);
}

int OpenBus(const std::string& address, BusPtr& out) {
    sd_bus* bus = nullptr;
    if (address.empty()) {
        const int r = sd_bus_open_system(&bus);
        out.reset(bus);
        return r;
    }
    int r = sd_bus_new(&bus);
    if (r < 0) return r;
    // Owned from here on, so the early returns below free the bus.
    out.reset(bus);
    if ((r = sd_bus_set_address(bus, address.c_str())) < 0) return r;
    // Has to come before the start: it makes sd-bus say Hello to the bus daemon, which routes no
    // method calls for a peer that has not.
    if ((r = sd_bus_set_bus_client(bus, 1)) < 0) return r;
    return sd_bus_start(bus);
}

}  // namespace

SleepInhibitor::SleepInhibitor() : SleepInhibitor(Options{}) {}

SleepInhibitor::SleepInhibitor(Options options) : options_(std::move(options)) {}

SleepInhibitor::~SleepInhibitor() {
    Release();
}

std::optional<std::string> SleepInhibitor::Acquire() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (fd_ >= 0) return std::nullopt;
    std::string reason;
    // Runs with the mutex held, so Release and Held wait until the login manager has answered or
    // the call has timed out.
    fd_ = Inhibit(reason);
    // Only the first failure yields a text. Later calls return nothing whether or not the lock was
    // had; Held() tells which.
    if (fd_ >= 0 || told_) return std::nullopt;
    told_ = true;
    return "The computer may go to sleep during the update: " + reason +
           ". Keep it awake until the update is complete.";
}

void SleepInhibitor::Release() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SleepInhibitor::Held() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return fd_ >= 0;
}

int SleepInhibitor::Inhibit(std::string& reason) const {
    BusPtr bus;
    if (int r = OpenBus(options_.busAddress, bus); r < 0) {
        reason = "the system bus cannot be reached (" + ErrorText(r) + ")";
        return -1;
    }
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus.get(), &call, "org.freedesktop.login1",
                                           "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "Inhibit");
    MessagePtr callPtr(call);
    if (r >= 0)
        r = sd_bus_message_append(call, "ssss", options_.what.c_str(), options_.who.c_str(),
                                  options_.why.c_str(), options_.mode.c_str());
    if (r < 0) {
        reason = "the request to the login manager cannot be made (" + ErrorText(r) + ")";
        return -1;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Widened before the multiplication, which turns 5000 ms into 5000000 us without 32-bit
    // overflow.
    const auto timeoutUs = static_cast<std::uint64_t>(options_.callTimeoutMs) * 1000u;
    r = sd_bus_call(bus.get(), call, timeoutUs, &error, &reply);
    MessagePtr replyPtr(reply);
    if (r < 0) {
        // The message belongs to the error, so it is copied into the reason before the error is
        // freed.
        reason = "the login manager did not grant the lock (" +
                 std::string(error.message ? error.message : ErrorText(r).c_str()) + ")";
        sd_bus_error_free(&error);
        return -1;
    }
    int received = -1;
    // A failed read leaves -1 here, which must not reach fcntl.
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
