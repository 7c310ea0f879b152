/*
 * Loads one image file into a shared, immutable byte vector, or returns a null pointer with a
 * message that starts with the path. The type checks run on the open descriptor rather than on the
 * path, so the file that was examined is also the one that is read. Once the open succeeds, a
 * guard closes the descriptor on whichever return is taken.
 */
#include "app/flash_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tarn {
namespace {

class FdGuard {
  public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() { ::close(fd_); }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;

  private:
    int fd_;
};

}  // namespace

ImageFile ReadImageFile(const std::string& path) {
    auto refuse = [&path](const std::string& why) { return ImageFile{nullptr, path + ": " + why}; };
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    FdGuard guard(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return refuse("is a folder, not an image file");
    if (!S_ISREG(st.st_mode)) return refuse("is not a regular file");

    // Read to the end, whatever fstat said: a file that grows meanwhile is still bounded.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<long long>(st.st_size, kMaxImageBytes + 1)));
    std::uint8_t buffer[65536];
    // The condition lets the buffer pass the limit by at most one 65536-byte chunk, which is
    // enough to notice a file that is too large. A file of exactly 4294967 bytes gets one more
    // read, which returns 0 and ends the loop.
    while (static_cast<long long>(bytes.size()) <= kMaxImageBytes) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return refuse(std::strerror(errno));
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (bytes.empty()) return refuse("is empty");
    if (static_cast<long long>(bytes.size()) > kMaxImageBytes)
        return refuse("is larger than " + std::to_string(kMaxImageBytes) + " bytes");
    return {std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), ""};
}

}  // namespace tarn
