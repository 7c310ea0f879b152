// The emulated-device socket against connections that never say hello.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"
#include "usb/report_protocol.h"
#include "usb/socket_hid_backend.h"

namespace tarn {
namespace {

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

// A client socket connected to `path`, or -1 (a full backlog refuses a non-blocking one).
int Connect(const std::string& path, bool nonBlocking) {
    int fd =
        ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for the peer to close `fd`; false after `limit`.
bool ClosedByPeer(int fd, std::chrono::seconds limit) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count() * 1000)) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(SocketBackendTest, DropsAConnectionThatSaysNoHello) {
    testing::TempFolder folder;
    SocketHidBackend backend;
    const std::string path = folder.File("hid.sock");
    ASSERT_EQ(backend.Listen(path), "");
    const int silent = Connect(path, false);
    ASSERT_GE(silent, 0);
    EXPECT_TRUE(ClosedByPeer(silent, std::chrono::seconds(20)));
    ::close(silent);
    EXPECT_TRUE(backend.Enumerate().empty());
}

TEST(SocketBackendTest, SilentConnectionsNeitherExhaustDescriptorsNorKeepADeviceOut) {
    testing::TempFolder folder;
    SocketHidBackend backend;
    const std::string path = folder.File("hid.sock");
    ASSERT_EQ(backend.Listen(path), "");
    const int before = OpenDescriptors();
    std::vector<int> silent;
    for (int i = 0; i < 300; ++i) {
        const int fd = Connect(path, true);
        if (fd >= 0) silent.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Ours are the clients; the backend holds at most its cap of pending connections.
    EXPECT_LE(OpenDescriptors() - before - static_cast<int>(silent.size()), 16);

    // The silent ones are dropped in time, and a device that says hello gets in.
    for (int fd : silent) EXPECT_TRUE(ClosedByPeer(fd, std::chrono::seconds(30)));
    const int device = Connect(path, false);
    ASSERT_GE(device, 0);
    const std::uint8_t hello[4] = {kSpeakerVendorId & 0xFF, kSpeakerVendorId >> 8,
                                   kSpeakerProductId & 0xFF, kSpeakerProductId >> 8};
    ASSERT_EQ(::send(device, hello, sizeof hello, 0), 4);
    bool listed = false;
    for (int i = 0; i < 1000 && !listed; ++i) {
        listed = !backend.Enumerate().empty();
        if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(listed);
    for (int fd : silent) ::close(fd);
    ::close(device);
}

}  // namespace
}  // namespace tarn
