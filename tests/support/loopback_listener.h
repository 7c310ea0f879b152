#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace tarn::testing {

// A file descriptor closed when it ends.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }

  private:
    int fd_;
};

// A TCP socket listening on 127.0.0.1 (or another loopback address) at a port the kernel picks
// (or a given one), closed when it ends: for tests that play a server below HTTP (silence, a
// full accept queue, a trickle of bytes).
class LoopbackListener {
  public:
    explicit LoopbackListener(int backlog = 4, const char* ip = "127.0.0.1", int port = 0)
        : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        address_.sin_family = AF_INET;
        address_.sin_port = htons(static_cast<std::uint16_t>(port));
        socklen_t length = sizeof address_;
        ok_ = socket_.get() >= 0 && ::inet_pton(AF_INET, ip, &address_.sin_addr) == 1 &&
              ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address_), sizeof address_) == 0 &&
              ::listen(socket_.get(), backlog) == 0 &&
              ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address_), &length) == 0;
    }

    bool ok() const { return ok_; }
    int fd() const { return socket_.get(); }
    const sockaddr_in& address() const { return address_; }
    int port() const { return ntohs(address_.sin_port); }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }

    // A connection from the client side, not waited for (non-blocking).
    UniqueFd ConnectWithoutWaiting() const {
        UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        (void)::connect(client.get(), reinterpret_cast<const sockaddr*>(&address_),
                        sizeof address_);
        return client;
    }

  private:
    UniqueFd socket_;
    sockaddr_in address_{};
    bool ok_ = false;
};

// A port on 127.0.0.1 that nothing listens on: bound, then released.
inline int ReleasedLoopbackPort() {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

}  // namespace tarn::testing
