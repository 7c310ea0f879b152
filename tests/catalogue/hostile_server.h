#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <httplib.h>

namespace tarn::testing {

// A content server on 127.0.0.1 that answers every GET with a body made by `next`: each call
// gives the next piece (empty ends the body). With `length` the body announces that length,
// otherwise it is chunked. Stop() ends bodies in progress too.
class HostileServer {
  public:
    using Next = std::function<std::string(std::size_t sent)>;

    HostileServer(Next next, std::chrono::milliseconds pause = std::chrono::milliseconds(0),
                  long long length = -1)
        : next_(std::move(next)), pause_(pause) {
        server_.Get(".*", [this, length](const httplib::Request&, httplib::Response& res) {
            auto provide = [this](std::size_t offset, httplib::DataSink& sink) {
                if (stopping_) return false;
                // Paused in short steps, so that Stop() need not wait out a long pause.
                for (auto waited = std::chrono::milliseconds(0); waited < pause_ && !stopping_;
                     waited += std::chrono::milliseconds(10))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (stopping_) return false;
                const std::string piece = next_(offset);
                if (piece.empty()) {
                    sink.done();
                    return true;
                }
                sent_ += piece.size();
                return sink.write(piece.data(), piece.size());
            };
            if (length >= 0)
                res.set_content_provider(
                    static_cast<std::size_t>(length), "application/octet-stream",
                    [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        return provide(offset, sink);
                    });
            else
                res.set_chunked_content_provider("application/octet-stream", provide);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HostileServer() { Stop(); }

    void Stop() {
        stopping_ = true;
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    std::string Url(const std::string& path = "/file.bin") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::size_t Sent() const { return sent_; }

    // Pieces of a body of `total` bytes of 'x', `piece` at a time; endless when total < 0.
    static Next Bytes(long long total, std::size_t piece = 16 * 1024) {
        return [total, piece](std::size_t sent) {
            if (total >= 0 && static_cast<long long>(sent) >= total) return std::string();
            std::size_t size = piece;
            if (total >= 0)
                size = std::min<std::size_t>(piece, static_cast<std::size_t>(total) - sent);
            return std::string(size, 'x');
        };
    }

  private:
    Next next_;
    std::chrono::milliseconds pause_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> sent_{0};
};

}  // namespace tarn::testing
