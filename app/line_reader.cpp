/*
 * Splits a descriptor's input into lines, alternating between taking a line from the buffer and
 * polling for more bytes. Once ended_ is set the descriptor is not read again, and the buffer is
 * emptied before End is returned.
 */
#include "app/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tarn {

bool LineReader::TakeLine(std::string& line) {
    const auto end = buffer_.find('\n');
    if (end == std::string::npos) return false;
    line = buffer_.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    buffer_.erase(0, end + 1);
    return true;
}

LineReader::Result LineReader::Read(int waitMs, std::string& line,
                                    std::initializer_list<int> wakeOn) {
    // Unbounded input would grow the buffer without end: a longer "line" is cut.
    constexpr std::size_t kMaxLine = 4096;
    for (;;) {
        if (TakeLine(line)) return Result::Line;
        // No newline is buffered here. An unbroken run of 5000 bytes comes out in pieces, the
        // first of 4096 bytes.
        if (ended_ || buffer_.size() >= kMaxLine) {
            if (buffer_.empty()) return Result::End;
            line = buffer_.substr(0, kMaxLine);
            buffer_.erase(0, line.size());
            return Result::Line;
        }
        std::vector<pollfd> waiting = {{fd_, POLLIN, 0}};
        for (int fd : wakeOn)
            if (fd >= 0) waiting.push_back({fd, POLLIN, 0});
        const int ready = poll(waiting.data(), waiting.size(), waitMs);
        if (ready < 0 && errno == EINTR) return Result::Nothing;  // a signal: let the caller look
        if (ready <= 0) {
            // A failed poll counts as the end of input; the next pass hands out what is still
            // buffered.
            if (ready < 0) ended_ = true;
            if (ready == 0) return Result::Nothing;
            continue;
        }
        bool woken = false;
        for (std::size_t i = 1; i < waiting.size(); ++i) {
            if (waiting[i].revents == 0) continue;
            char drained[64];
            // Reads until nothing is left, so wake descriptors must be non-blocking or this loop
            // would hang.
            while (::read(waiting[i].fd, drained, sizeof drained) > 0) {
            }
            woken = true;
        }
        // Input that arrived along with the wake-up is read first.
        if (woken && !(waiting[0].revents & (POLLIN | POLLHUP | POLLERR))) return Result::Nothing;
        if (!(waiting[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char chunk[512];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Result::Nothing;
        if (got <= 0)
            ended_ = true;
        else
            buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace tarn
