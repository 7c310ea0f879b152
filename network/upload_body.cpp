/*
 * Reads a file into memory and wraps it between the two fixed parts of the upload form.
 */
#include "network/upload_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tarn {

static_assert(kUploadHead.size() == 166);
static_assert(kUploadTail.size() == 147);

std::string BuildUploadBody(std::string_view file) {
    std::string body;
    body.reserve(kUploadHead.size() + file.size() + kUploadTail.size());
    body.append(kUploadHead).append(file).append(kUploadTail);
    return body;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> content;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string data;
        char buffer[65536];
        bool ok = true;
        // Leaves room for the 313 bytes around the file, so the whole body fits a 32-bit length:
        // at most 4294966982 bytes of content.
        constexpr std::uint64_t kLimit = UINT32_MAX - kUploadHead.size() - kUploadTail.size();
        while (true) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                // A signal interrupted the read before any byte arrived, so it is simply repeated.
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            if (data.size() + static_cast<std::uint64_t>(n) > kLimit) {
                ok = false;
                break;
            }
            data.append(buffer, static_cast<std::size_t>(n));
        }
        // Set only after the end of the file was reached: an empty file gives an empty string, a
        // failed read gives nothing.
        if (ok) content = std::move(data);
    }
    close(fd);
    return content;
}

}  // namespace tarn
