#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tarn::log {

// Stands in front of the log's outputs. Every line goes out on one line, its control
// characters made visible (outside text cannot forge lines or drive a terminal), and a run of
// the same line at the same level is written once: a wait that fails the same way every
// second would otherwise bury the run's context. The run's length follows when another line
// comes, every kSummaryEvery repeats, and at Finish().
class RepeatCollapsingSink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    static constexpr std::uint64_t kSummaryEvery = 100;

    explicit RepeatCollapsingSink(std::shared_ptr<spdlog::sinks::sink> next)
        : next_(std::move(next)) {}

    // Writes the length of a run still open (when the log closes).
    void Finish();

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override { next_->flush(); }

  private:
    void SummariseLocked();

    std::shared_ptr<spdlog::sinks::sink> next_;
    std::string last_;  // the last line passed on, escaped
    spdlog::level::level_enum lastLevel_ = spdlog::level::off;
    std::uint64_t repeats_ = 0;  // of last_ since it or its last summary went out
    spdlog::log_clock::time_point lastTime_{};
    std::size_t lastThread_ = 0;
};

}  // namespace tarn::log
