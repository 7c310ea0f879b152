/*
 * Checks address text, builds URLs from it and tests whether a TCP port accepts connections.
 * ModuleUrl and CanConnect both start with IsDottedIpv4, so bad text yields an empty URL or false
 * before a socket is opened.
 */
#include "network/ipv4.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tarn {

// Each pass reads one number and the dot after it. "1.2.3." fails because no digit follows the
// last dot, and "1.2.3.4.5" fails at the dot after the fourth number.
bool IsDottedIpv4(const std::string& text) {
    int groups = 0;
    std::size_t i = 0;
    while (true) {
        int value = 0;
        int digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            if (++digits > 3) return false;
            ++i;
        }
        if (digits == 0 || value > 255) return false;
        ++groups;
        if (i == text.size()) return groups == 4;
        if (text[i] != '.' || groups == 4) return false;
        ++i;
    }
}

std::string ModuleUrl(const std::string& address, int port, const std::string& path) {
    if (!IsDottedIpv4(address)) return {};
    std::string url = "http://" + address;
    if (port != 80) url += ":" + std::to_string(port);
    return url + path;
}

bool CanConnect(const std::string& address, int port, int timeoutMs) {
    if (!IsDottedIpv4(address) || port <= 0 || port > 65535) return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) return false;

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool connected = false;
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
    if (rc == 0) {
        connected = true;
    } else if (errno == EINPROGRESS) {
        // A non-blocking connect finishes later. The socket also becomes writable when connecting
        // fails, so SO_ERROR decides. A negative time-out becomes 0, as poll would otherwise wait
        // without limit.
        pollfd waiter{fd, POLLOUT, 0};
        if (poll(&waiter, 1, timeoutMs < 0 ? 0 : timeoutMs) == 1) {
            int error = 0;
            socklen_t length = sizeof error;
            connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    close(fd);
    return connected;
}

}  // namespace tarn
