/*
 * Escapes each log line and compares it with the last one passed on: an equal one at the same
 * level is only counted, another first sends out the pending count.
 */
#include "common/log_repeats.h"

#include <string_view>

#include "common/terminal_text.h"

namespace tarn::log {

void RepeatCollapsingSink::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    SummariseLocked();
    next_->flush();
}

void RepeatCollapsingSink::sink_it_(const spdlog::details::log_msg& msg) {
    const std::string_view payload(msg.payload.data(), msg.payload.size());
    std::string line = EscapeControlChars(payload);
    if (msg.level == lastLevel_ && line == last_) {
        lastTime_ = msg.time;
        lastThread_ = msg.thread_id;
        // Of 250 equal lines in a row the first is written, summaries come at repeats 100 and 200,
        // and 49 wait for another line or Finish().
        if (++repeats_ == kSummaryEvery) SummariseLocked();
        return;
    }
    SummariseLocked();
    spdlog::details::log_msg passed = msg;
    // Only views `line`, so the log call must come before the move into last_.
    passed.payload = line;
    next_->log(passed);
    last_ = std::move(line);
    lastLevel_ = msg.level;
}

void RepeatCollapsingSink::SummariseLocked() {
    if (repeats_ == 0) return;
    const std::string text = "(the line before was repeated " + std::to_string(repeats_) +
                             (repeats_ == 1 ? " more time)" : " more times)");
    spdlog::details::log_msg summary(lastTime_, spdlog::source_loc{}, "tarn-update", lastLevel_,
                                     text);
    summary.thread_id = lastThread_;
    next_->log(summary);
    repeats_ = 0;
}

}  // namespace tarn::log
