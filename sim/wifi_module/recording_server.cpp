/*
 * Serves HTTP connections through a stream that copies the bytes the library's parser reads, so a
 * handler can get back the request as it was sent. process_and_close_socket runs the requests of
 * one connection in turn, clearing the copy before each and pointing a thread-local at the stream
 * while the library works on it. On that same thread CurrentRaw finds the stream and splits the
 * copy into request line, header lines and body.
 */
#include "sim/wifi_module/recording_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tarn::sim {
namespace {

constexpr int kReadTimeoutMs = 5000;
constexpr int kKeepAliveMs = 1000;
constexpr int kMaxRequestsPerConnection = 100;

// An interrupted poll starts again with the full timeout. A hang-up or socket error also counts as
// ready, and the recv or send that follows then reports it.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd waiter{fd, events, 0};
    int rc;
    do {
        rc = poll(&waiter, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

// Socket stream that remembers every byte handed to the HTTP parser.
class RecordingStream : public httplib::Stream {
  public:
    explicit RecordingStream(int fd) : fd_(fd) {}

    // Buffered bytes count first: the socket may have nothing more to give while part of a request
    // still waits here.
    bool is_readable() const override {
        return pos_ < buffer_.size() || WaitFor(fd_, POLLIN, kReadTimeoutMs);
    }
    bool is_writable() const override { return WaitFor(fd_, POLLOUT, kReadTimeoutMs); }

    // Refills only when the buffer is used up, and records only what is handed out. If recv brings
    // 300 bytes and the parser asks for 1, consumed_ grows by 1, so the start of a following
    // request stays out of this record. Returns 0 when the peer has closed and -1 on timeout or
    // error.
    ssize_t read(char* ptr, size_t size) override {
        if (pos_ == buffer_.size()) {
            if (!WaitFor(fd_, POLLIN, kReadTimeoutMs)) return -1;
            buffer_.resize(4096);
            ssize_t n;
            do {
                n = recv(fd_, buffer_.data(), buffer_.size(), 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                buffer_.clear();
                pos_ = 0;
                return n;
            }
            buffer_.resize(static_cast<size_t>(n));
            pos_ = 0;
        }
        const size_t take = std::min(size, buffer_.size() - pos_);
        std::copy_n(buffer_.data() + pos_, take, ptr);
        consumed_.append(buffer_.data() + pos_, take);
        pos_ += take;
        return static_cast<ssize_t>(take);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!WaitFor(fd_, POLLOUT, kReadTimeoutMs)) return -1;
        ssize_t n;
        do {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the process.
            n = send(fd_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    socket_t socket() const override { return fd_; }

    bool HasBuffered() const { return pos_ < buffer_.size(); }
    void StartRequest() { consumed_.clear(); }
    const std::string& Consumed() const { return consumed_; }

  private:
    int fd_;
    std::string buffer_;
    size_t pos_ = 0;
    std::string consumed_;
};

// One pointer per thread, so connections served at the same time each see their own stream.
thread_local RecordingStream* tCurrent = nullptr;

// The module sends its pages as they are (never compressed), and the handlers parse uploads
// from the raw bytes themselves: the library's own form parser is kept out of the way.
void PrepareForHandlers(httplib::Request& request) {
    request.headers.erase("Accept-Encoding");
    // Only the parsed request is altered; the record is built from the raw bytes and keeps both
    // original headers.
    if (request.get_header_value("Content-Type").rfind("multipart/", 0) == 0) {
        request.headers.erase("Content-Type");
        request.set_header("Content-Type", "application/octet-stream");
    }
}

RecordedRequest ParseRaw(const std::string& raw) {
    RecordedRequest record;
    const size_t headEnd = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, headEnd);
    record.body = headEnd == std::string::npos ? std::string() : raw.substr(headEnd + 4);
    size_t start = 0;
    bool first = true;
    while (start <= head.size()) {
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(start, end - start);
        if (first) {
            // For "POST /a HTTP/1.1" space is 4 and pathEnd 7, so the path is the 2 characters
            // from 5. Without a second space the count is huge and substr stops at the line's end.
            const size_t space = line.find(' ');
            record.method = line.substr(0, space);
            const size_t pathEnd = line.find(' ', space + 1);
            if (space != std::string::npos)
                record.path = line.substr(space + 1, pathEnd - space - 1);
            first = false;
        } else if (!line.empty()) {
            record.headerLines.push_back(line);
        }
        start = end + 2;
    }
    return record;
}

}  // namespace

// Returns the whole line, name included, as a pointer into this record, so the record must outlive
// it.
const std::string* RecordedRequest::Header(const std::string& name) const {
    for (const std::string& line : headerLines) {
        const size_t colon = line.find(':');
        // The colon must stand right after a name of the same length, which also keeps the
        // comparison inside the line. A line without a colon gives npos and is skipped.
        if (colon != name.size()) continue;
        if (std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return &line;
    }
    return nullptr;
}

RecordedRequest RecordingServer::CurrentRaw() {
    if (!tCurrent) return {};
    return ParseRaw(tCurrent->Consumed());
}

bool RecordingServer::process_and_close_socket(socket_t sock) {
    bool ok = true;
    {
        RecordingStream stream(sock);
        for (int count = 0; count < kMaxRequestsPerConnection; ++count) {
            // Bytes of the next request may already have been read along with the last one;
            // waiting on the socket for them could time out.
            if (!stream.HasBuffered() && !WaitFor(sock, POLLIN, kKeepAliveMs)) break;
            stream.StartRequest();
            bool closed = false;
            tCurrent = &stream;
            ok = process_request(stream, count + 1 == kMaxRequestsPerConnection, closed,
                                 [](httplib::Request& request) { PrepareForHandlers(request); });
            // The stream lives on this function's stack, so the pointer must not outlast the
            // request.
            tCurrent = nullptr;
            if (!ok || closed) break;
        }
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
}

}  // namespace tarn::sim
