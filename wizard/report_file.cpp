#include "wizard/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/whole_file.h"

namespace tarn {
namespace {

// A name of its own for this process's next temporary file; O_EXCL settles any clash.
std::string TemporaryName(const std::string& folder) {
    // Atomic, so threads of one process get different numbers; the process id keeps processes
    // apart.
    static std::atomic<unsigned> serial{0};
    return folder + "/.tarn-update-" + std::to_string(::getpid()) + "-" +
           std::to_string(serial.fetch_add(1)) + ".tmp";
}

// Gives the written file `target` without replacing anything there: a hard link, or where the
// filesystem has none, a rename that refuses an existing name.
int LinkWithoutReplacing(const std::string& from, const std::string& target) {
    if (::link(from.c_str(), target.c_str()) == 0) return 0;
    // These three mean that hard links are not to be had here. Other errors, EEXIST among them, go
    // back to the caller in errno.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
}

}  // namespace

PlacedFile PlaceNewFile(const std::string& folder, const std::string& text,
                        const std::function<std::string(int attempt)>& nameOf, int attempts) {
    PlacedFile result;
    result.path = nameOf(1);
    auto fail = [&](const std::string& step) {
        result.error = step + ": " + std::strerror(errno);
        return result;
    };

    std::string temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temporary = TemporaryName(folder);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail("cannot create a file in " + folder);
    const bool written = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        if (!written) errno = writeErrno;
        const int why = errno;
        ::unlink(temporary.c_str());
        errno = why;
        return fail("cannot write it");
    }

    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const std::string target = nameOf(attempt);
        if (LinkWithoutReplacing(temporary, target) == 0) {
            ::unlink(temporary.c_str());  // gone already after a rename
            result.placed = true;
            result.path = target;
            return result;
        }
        if (errno != EEXIST) break;
    }
    const int why = errno;
    ::unlink(temporary.c_str());
    errno = why;
    return fail("cannot give it its name");
}

}  // namespace tarn
