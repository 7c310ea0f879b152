/*
 * Reads a small file whole or writes a block whole, carrying on after interrupted calls. The
 * reader checks the opened descriptor rather than the path, so the file tested is the one read
 * even if the name is replaced meanwhile.
 */
#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarn {

CappedFile ReadCappedFile(const std::string& path, std::size_t cap, bool followLinks) {
    CappedFile file;
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
    // below can refuse it.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        file.why = std::strerror(errno);
        file.result = errno == ENOENT ? CappedFile::Result::Missing : CappedFile::Result::Failed;
        return file;
    }
    const std::string tooLarge = "larger than " + std::to_string(cap) + " bytes";
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        file.why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        file.why = "not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > cap) {
        file.why = tooLarge;
    } else {
        file.result = CappedFile::Result::Read;
    }
    char buffer[4096];
    while (file.result == CappedFile::Result::Read) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            file.why = std::strerror(errno);
            file.result = CappedFile::Result::Failed;
        }
        if (n <= 0) break;
        file.text.append(buffer, static_cast<std::size_t>(n));
        // st_size may be out of date, or 0 as under /proc, so the cap is tested again: with a cap
        // of 10, ten bytes pass and eleven fail.
        if (file.text.size() > cap) {  // grew while being read
            file.why = tooLarge;
            file.result = CappedFile::Result::Failed;
        }
    }
    ::close(fd);
    if (file.result != CappedFile::Result::Read) file.text.clear();
    return file;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        // After 4 of 10 bytes, the next write starts at offset 4 with 6 left.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace tarn
