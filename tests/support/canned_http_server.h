#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/support/loopback_listener.h"

namespace tarn::testing {

// A server that answers every connection with the same bytes, whatever was asked, and closes
// it: a host other than the module on the module's address and port (an HTTP 404, another
// site's page, or bytes that are no HTTP at all). The socket is made in the network namespace
// of the constructing thread; the answering thread is joined when it ends.
class CannedHttpServer {
  public:
    CannedHttpServer(std::string answer, const std::string& address = "127.0.0.1", int port = 0)
        : answer_(std::move(answer)), socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        int on = 1;
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        bound.sin_port = htons(static_cast<std::uint16_t>(port));
        socklen_t length = sizeof bound;
        ok_ = socket_.get() >= 0 && ::pipe2(stopPipe_, O_CLOEXEC) == 0 &&
              ::inet_pton(AF_INET, address.c_str(), &bound.sin_addr) == 1 &&
              ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&bound), sizeof bound) == 0 &&
              ::listen(socket_.get(), 16) == 0 &&
              ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&bound), &length) == 0;
        port_ = ntohs(bound.sin_port);
        if (ok_) thread_ = std::thread([this] { Serve(); });
    }
    ~CannedHttpServer() {
        if (thread_.joinable()) {
            (void)!::write(stopPipe_[1], "x", 1);
            thread_.join();
        }
        for (int fd : stopPipe_)
            if (fd >= 0) ::close(fd);
    }
    CannedHttpServer(const CannedHttpServer&) = delete;
    CannedHttpServer& operator=(const CannedHttpServer&) = delete;

    bool ok() const { return ok_; }
    int port() const { return port_; }
    int answered() const { return answered_.load(); }  // connections answered so far

    static std::string HttpAnswer(int status, const std::string& reason, const std::string& body) {
        return "HTTP/1.1 " + std::to_string(status) + " " + reason +
               "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

  private:
    void Serve() {
        pollfd watched[2] = {{socket_.get(), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        while (::poll(watched, 2, -1) >= 0 && (watched[1].revents & POLLIN) == 0) {
            if ((watched[0].revents & POLLIN) == 0) continue;
            const UniqueFd connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.get() < 0) continue;
            ReadRequestHead(connection.get());
            // A client that only tested the connection has gone: no SIGPIPE for that.
            (void)!::send(connection.get(), answer_.data(), answer_.size(), MSG_NOSIGNAL);
            answered_.fetch_add(1);
        }
    }

    // Reads until the blank line after the headers, so that the answer comes after the
    // request as a server's would; a client that sends less is answered when it stops.
    static void ReadRequestHead(int fd) {
        std::string head;
        char buffer[512];
        pollfd readable{fd, POLLIN, 0};
        while (head.find("\r\n\r\n") == std::string::npos && ::poll(&readable, 1, 2000) > 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            head.append(buffer, static_cast<std::size_t>(n));
        }
    }

    std::string answer_;
    UniqueFd socket_;
    int stopPipe_[2] = {-1, -1};
    bool ok_ = false;
    int port_ = 0;
    std::atomic<int> answered_{0};
    std::thread thread_;
};

}  // namespace tarn::testing
