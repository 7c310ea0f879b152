/*
 * A background thread polls Unix sockets and turns a connection that sends a valid hello into a
 * HID device that callers can list, open, read and write. Listen and Attach change the shared
 * state under mutex_, then wake the thread through a pipe so that it rebuilds its poll set. That
 * thread alone reads hellos and drops connections, and it calls the handler only after releasing
 * mutex_. Device records are reference-counted, so a descriptor stays open until its last holder
 * lets go.
 */
#include "usb/socket_hid_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/log.h"
#include "common/thread_name.h"

namespace tarn {
namespace {
// A connection must say hello within this (real) time; until then it is pending, and only so
// many may be pending at once: silent connections must not use up the process's descriptors.
constexpr auto kHelloWait = std::chrono::milliseconds(2000);
// With 16 waiting, the listening socket is left out of the poll set until one says hello or is
// dropped.
constexpr std::size_t kMaxPendingConnections = 16;
// After a failed accept (no descriptors left) the listening socket rests this long, instead of
// waking the loop again at once.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(200);
}  // namespace

struct SocketHidBackend::Device {
    explicit Device(int socketFd, int deviceId)
        : fd(socketFd),
          id(deviceId),
          helloDeadline(std::chrono::steady_clock::now() + kHelloWait) {}
    // The record owns the descriptor, so its number cannot be reused while a connection or a
    // monitor pass still refers to it.
    ~Device() { ::close(fd); }
    const int fd;
    const int id;
    bool ready = false;  // the hello arrived
    const std::chrono::steady_clock::time_point helloDeadline;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

namespace {

class SocketConnection : public HidConnection {
  public:
    explicit SocketConnection(std::shared_ptr<void> keep, int fd)
        : keep_(std::move(keep)), fd_(fd) {}

    // Returns the datagram's length, 0 when nothing came in time or a signal interrupted the wait,
    // and -1 once the connection has failed or ended.
    int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override {
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, timeoutMs);
        if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
        if (ready < 0) {
            why_.Set(std::string("read: ") + std::strerror(errno));
            return -1;
        }
        // A longer datagram is cut to the buffer.
        ssize_t n = ::recv(fd_, buffer, capacity, MSG_DONTWAIT);
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
        why_.Set(n == 0 ? std::string("read: the emulator closed the connection")
                        : std::string("read: ") + std::strerror(errno));
        return -1;
    }

    bool Write(const std::uint8_t* report, std::size_t length, int timeoutMs) override {
        pollfd p{fd_, POLLOUT, 0};
        // A timeout, a failed poll and a socket that is not writable all count as not written.
        if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLOUT)) {
            why_.Set("write: not done within " + std::to_string(timeoutMs) + " ms");
            return false;
        }
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which would
        // by default end the process. MSG_DONTWAIT keeps the time limit even if the buffer fills
        // after the poll.
        ssize_t n = ::send(fd_, report, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(length)) return true;
        why_.Set(n < 0 ? std::string("write: ") + std::strerror(errno)
                       : std::string("write: only part of the report went"));
        return false;
    }

    std::string LastError() const override { return why_.Get(); }

  private:
    FailureReason why_;
    // Holds the Device, so fd_ stays valid even after the monitor has dropped it from the list.
    std::shared_ptr<void> keep_;
    int fd_;
};

}  // namespace

SocketHidBackend::SocketHidBackend() {
    // Non-blocking at both ends: a full pipe cannot hold up Wake, and the monitor's drain loop
    // ends when the pipe is empty. On failure the -1 entry is one that poll ignores.
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
    monitor_ = std::thread(&SocketHidBackend::MonitorLoop, this);
}

SocketHidBackend::~SocketHidBackend() {
    // The handler goes first, so it is not called during the teardown. The thread is joined before
    // the descriptors it polls are closed.
    StopMonitor();
    stop_.store(true);
    Wake();
    if (monitor_.joinable()) monitor_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(listenPath_.c_str());
    }
    for (int fd : wakePipe_)
        if (fd >= 0) ::close(fd);
}

void SocketHidBackend::Wake() {
    if (wakePipe_[1] >= 0) {
        char byte = 1;
        (void)!::write(wakePipe_[1], &byte, 1);
    }
}

std::string SocketHidBackend::Listen(const std::string& path) {
    sockaddr_un address{};
    // The path must leave room for the terminating zero, which the zeroed address supplies: with a
    // 108-byte sun_path the longest path is 107 bytes.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return "socket path is empty or too long";
    struct stat st {};
    // lstat does not follow links, so a symbolic link is refused even when it points to a socket.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return path + ": exists and is not a socket";
        ::unlink(path.c_str());
    }
    // SOCK_SEQPACKET keeps message boundaries, so one recv gives one hello or one report.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("socket: ") + std::strerror(errno);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    // bind creates the socket file under this mask, so group and others have no access from the
    // start.
    const mode_t old = ::umask(0077);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 4) != 0) {
        // Taken before close, which may change errno.
        std::string error = path + ": " + std::strerror(errno);
        ::close(fd);
        return error;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        listenFd_ = fd;
        listenPath_ = path;
    }
    // The monitor may be asleep with no timeout on a set that lacks this socket.
    Wake();
    return "";
}

void SocketHidBackend::Attach(int fd) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Numbers count up from 1 and are not handed out again on removal, so an old path such as
        // "socket:1" cannot open a later device.
        devices_.push_back(std::make_shared<Device>(fd, ++nextId_));
    }
    Wake();
}

std::vector<HidInterfaceInfo> SocketHidBackend::Enumerate() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<HidInterfaceInfo> list;
    for (const auto& device : devices_)
        if (device->ready)
            list.push_back(
                {device->vendorId, device->productId, "socket:" + std::to_string(device->id)});
    return list;
}

std::unique_ptr<HidConnection> SocketHidBackend::Open(const HidInterfaceInfo& info) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& device : devices_)
        if (device->ready && "socket:" + std::to_string(device->id) == info.path)
            return std::make_unique<SocketConnection>(device, device->fd);
    return nullptr;
}

// Only installs the handler, as the thread runs from construction. Devices that were ready earlier
// are not announced again; Enumerate lists them.
bool SocketHidBackend::StartMonitor(ChangeHandler handler) {
    std::lock_guard<std::mutex> guard(handlerMutex_);
    handler_ = std::move(handler);
    return true;
}

// Waits for a handler call in progress, and none begins afterwards until a new handler is set. The
// handler itself must not call this or StartMonitor, since its thread already holds handlerMutex_.
void SocketHidBackend::StopMonitor() {
    std::lock_guard<std::mutex> guard(handlerMutex_);
    handler_ = nullptr;
}

void SocketHidBackend::Notify(int eventCode) {
    std::lock_guard<std::mutex> guard(handlerMutex_);
    if (handler_) handler_(eventCode, DeviceBroadcast{});
}

SocketHidBackend::Watch SocketHidBackend::WhatToWatch(
    std::chrono::steady_clock::time_point acceptAgainAt) {
    Watch watch;
    // The wake pipe is entry 0, then the listening socket if watched, then the devices;
    // MonitorLoop relies on this order.
    watch.polls.push_back({wakePipe_[0], POLLIN, 0});
    const auto now = std::chrono::steady_clock::now();
    // Sleeps until something happens, or until the next hello or accept deadline.
    auto wakeAt = std::chrono::steady_clock::time_point::max();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        std::size_t pending = 0;
        for (const auto& device : devices_) pending += device->ready ? 0 : 1;
        if (listenFd_ >= 0 && pending < kMaxPendingConnections) {
            if (now >= acceptAgainAt) {
                watch.polls.push_back({listenFd_, POLLIN, 0});
                watch.listening = true;
            } else {
                wakeAt = acceptAgainAt;
            }
        }
        // A ready device's reports are left for its SocketConnection. Asking for POLLIN as well
        // would make poll return at once for as long as one lay unread.
        for (const auto& device : devices_) {
            // Only the hello is read here; afterwards only a hang-up is watched for.
            watch.polls.push_back(
                {device->fd, static_cast<short>(device->ready ? POLLRDHUP : POLLIN | POLLRDHUP),
                 0});
            watch.devices.push_back(device);
            if (!device->ready) wakeAt = std::min(wakeAt, device->helloDeadline);
        }
    }
    // Rounded up, so that 0.4 ms left becomes 1 ms and not a busy loop of zero waits. A deadline
    // already past gives 0, because a negative timeout would wait forever.
    if (wakeAt != std::chrono::steady_clock::time_point::max())
        watch.timeoutMs = static_cast<int>(std::max<std::int64_t>(
            0, std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count()));
    return watch;
}

void SocketHidBackend::AcceptConnection(int listenFd,
                                        std::chrono::steady_clock::time_point& acceptAgainAt) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        std::lock_guard<std::mutex> guard(mutex_);
        devices_.push_back(std::make_shared<Device>(fd, ++nextId_));
    } else if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
        log::Warn("emulated USB socket: accept: {}", std::strerror(errno));
        // WhatToWatch leaves the listening socket out until this time. The errors excluded above
        // pass by themselves and need no rest.
        acceptAgainAt = std::chrono::steady_clock::now() + kAcceptBackoff;
    }
}

void SocketHidBackend::LookAtDevices(const Watch& watch, std::size_t first,
                                     std::vector<int>& events) {
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < watch.devices.size(); ++i) {
        const auto& device = watch.devices[i];
        const short revents = watch.polls[first + i].revents;
        // A hang-up wins over a hello that arrived with it: such a device is dropped without being
        // announced.
        bool gone = revents & (POLLHUP | POLLERR | POLLRDHUP);
        if (!device->ready && !gone && (revents & POLLIN)) {
            // Larger than a hello, so that a longer datagram shows up as n other than 4 instead of
            // being cut to look valid.
            std::uint8_t hello[8];
            ssize_t n = ::recv(device->fd, hello, sizeof hello, MSG_DONTWAIT);
            if (n == 4) {
                std::lock_guard<std::mutex> guard(mutex_);
                // Low byte first: the bytes 34 12 78 56 (hex) give vendor 0x1234 and product
                // 0x5678.
                device->vendorId = static_cast<std::uint16_t>(hello[0] | hello[1] << 8);
                device->productId = static_cast<std::uint16_t>(hello[2] | hello[3] << 8);
                device->ready = true;
                events.push_back(kDeviceArrival);
            } else if (!(n < 0 && errno == EAGAIN)) {
                gone = true;  // a bad hello: the connection is dropped
            }
        }
        // A hello read just above has set ready, so it counts even if the deadline passed
        // meanwhile.
        if (!device->ready && now >= device->helloDeadline) gone = true;  // never said hello
        if (!gone) continue;
        std::lock_guard<std::mutex> guard(mutex_);
        // Searched by pointer, because Attach may have added devices since the watch was built. A
        // removal is told only for a device whose arrival was.
        for (auto it = devices_.begin(); it != devices_.end(); ++it)
            if (*it == device) {
                if (device->ready) events.push_back(kDeviceRemoveComplete);
                devices_.erase(it);
                break;
            }
    }
}

void SocketHidBackend::MonitorLoop() {
    NameThisThread("usb-monitor");
    auto acceptAgainAt = std::chrono::steady_clock::time_point::min();
    while (!stop_.load()) {
        Watch watch = WhatToWatch(acceptAgainAt);
        // After EINTR the revents are still the zeros they were set to, so the pass finds no
        // activity and only checks deadlines.
        if (::poll(watch.polls.data(), watch.polls.size(), watch.timeoutMs) < 0 && errno != EINTR)
            break;
        if (watch.polls[0].revents & POLLIN) {
            char drain[64];
            // Emptied completely: several wakes need only one pass, and a byte left over would end
            // the next poll at once.
            while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
            }
        }
        std::size_t next = 1;
        if (watch.listening) {
            if (watch.polls[next].revents & POLLIN)
                AcceptConnection(watch.polls[next].fd, acceptAgainAt);
            ++next;
        }
        std::vector<int> events;
        LookAtDevices(watch, next, events);
        watch.devices.clear();  // the last reference to a dropped device goes here
        // mutex_ is free here, so the handler may call Enumerate or Open.
        for (int event : events) Notify(event);
    }
}

}  // namespace tarn
