#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarn {

// Gives a blocking write a time limit: the write runs on a thread of its own and the caller
// waits at most the limit. A report whose caller gave up before the write began is never
// written; one that was already on its way and completes late is not written a second time
// when the caller retries the same bytes: the retry is told it has gone.
class TimedWriter {
  public:
    // `write` writes one report and returns the bytes written, or -1.
    using WriteFunction = std::function<int(const std::uint8_t*, std::size_t)>;

    explicit TimedWriter(WriteFunction write);
    ~TimedWriter();
    TimedWriter(const TimedWriter&) = delete;
    TimedWriter& operator=(const TimedWriter&) = delete;

    // True when the whole report was written within `timeoutMs` (real time).
    [[nodiscard]] bool Write(const std::uint8_t* report, std::size_t length, int timeoutMs);

  private:
    void Loop();

    WriteFunction write_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> pending_;     // the request waiting for the writer
    bool requested_ = false;                // pending_ holds a request not yet taken
    bool writing_ = false;                  // the writer is inside write_
    bool abandoned_ = false;                // the caller of the write in progress gave up
    std::vector<std::uint8_t> lateSent_;    // written after its caller gave up
    std::uint64_t served_ = 0, taken_ = 0;  // requests completed / taken by the writer
    int result_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace tarn
