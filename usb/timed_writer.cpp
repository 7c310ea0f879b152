#include "usb/timed_writer.h"

#include <chrono>

#include "common/thread_name.h"

namespace tarn {

TimedWriter::TimedWriter(WriteFunction write)
    : write_(std::move(write)), thread_(&TimedWriter::Loop, this) {}

TimedWriter::~TimedWriter() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool TimedWriter::Write(const std::uint8_t* report, std::size_t length, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::vector<std::uint8_t> bytes(report, report + length);
    if (!lateSent_.empty()) {
        // The last report went out after its caller had given up on it: a retry of the same
        // bytes is that report, already delivered.
        const bool same = lateSent_ == bytes;
        lateSent_.clear();
        if (same) return true;
    }
    // A write still stuck in the device fails the next ones at once, as a cancelled one would.
    if (writing_ || requested_) return false;
    pending_ = bytes;
    requested_ = true;
    const std::uint64_t mine = taken_ + 1;
    changed_.notify_all();
    if (changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return served_ >= mine; }))
        return result_ == static_cast<int>(length);
    if (requested_) {
        requested_ = false;  // not begun: it is never written
        pending_.clear();
    } else {
        abandoned_ = true;  // on its way: the writer notes it if it completes
    }
    return false;
}

void TimedWriter::Loop() {
    NameThisThread("usb-writer");
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return stop_ || requested_; });
        if (stop_) return;
        const std::vector<std::uint8_t> data = std::move(pending_);
        pending_.clear();
        requested_ = false;
        writing_ = true;
        abandoned_ = false;
        ++taken_;
        lock.unlock();
        const int written = write_(data.data(), data.size());
        lock.lock();
        writing_ = false;
        result_ = written;
        served_ = taken_;
        if (abandoned_ && written == static_cast<int>(data.size())) lateSent_ = data;
        abandoned_ = false;
        changed_.notify_all();
    }
}

}  // namespace tarn
