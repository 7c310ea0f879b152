#include "common/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <deque>
#include <memory>
#include <mutex>

#include "common/log_repeats.h"

namespace tarn::log {
namespace {

// Bounds of the file: five files of 1 MiB each in all, the live one among them, the oldest
// dropped.
constexpr std::size_t kFileBytes = 1024 * 1024;
constexpr std::size_t kFiles = 5;
// The rotating sink counts only the rotated files, not the one it writes to.
constexpr std::size_t kRotatedFiles = kFiles - 1;
const char* const kFileName = "tarn-update.log";

// Keeps the last error lines for the front ends (the sink's own mutex guards them).
class RecentErrors : public spdlog::sinks::base_sink<std::mutex> {
  public:
    static constexpr std::size_t kKept = 16;

    std::uint64_t Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

    // A line for the front ends that the logger does not write: the words of a failure.
    void Keep(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        KeepLocked(std::move(line));
    }

    std::vector<std::string> Since(std::uint64_t count, std::size_t atMost) {
        std::lock_guard<std::mutex> lock(mutex_);
        return SinceLocked(count, atMost);
    }

    // The lines after `mark`, which then moves past the last line logged, in one step.
    std::vector<std::string> Take(std::uint64_t& mark, std::size_t atMost) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> lines = SinceLocked(mark, atMost);
        mark = count_;
        return lines;
    }

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        KeepLocked(std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}

  private:
    std::vector<std::string> SinceLocked(std::uint64_t count, std::size_t atMost) const {
        std::vector<std::string> lines;
        const std::uint64_t first = count_ - lines_.size();  // number of lines_.front()
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (first + i >= count) lines.push_back(lines_[i]);
        if (lines.size() > atMost) lines.erase(lines.begin(), lines.end() - atMost);
        return lines;
    }

    void KeepLocked(std::string line) {
        lines_.push_back(std::move(line));
        if (lines_.size() > kKept) lines_.pop_front();
        ++count_;
    }

    std::deque<std::string> lines_;
    std::uint64_t count_ = 0;
};

struct State {
    std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks =
        std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::shared_ptr<RepeatCollapsingSink> collapsing =
        std::make_shared<RepeatCollapsingSink>(sinks);
    std::shared_ptr<RecentErrors> recent = std::make_shared<RecentErrors>();
    spdlog::logger logger{"tarn-update", {collapsing, recent}};
    // The same outputs without the memory of errors: a failure keeps its words there instead.
    spdlog::logger failures{"tarn-update", collapsing};
    std::mutex pathLock;
    std::string path;

    State() {
        logger.set_level(spdlog::level::debug);
        logger.set_pattern("%Y-%m-%d %H:%M:%S.%e %-5l [%t] %v");
        // Every line reaches the file as it is logged, so a run that is killed or hangs
        // leaves its context behind; one write per line is little beside the tool's waits.
        logger.flush_on(spdlog::level::debug);
        recent->set_level(spdlog::level::err);
        failures.set_level(spdlog::level::debug);
        failures.flush_on(spdlog::level::debug);
    }
};

State& Shared() {
    static State state;
    return state;
}

}  // namespace

spdlog::logger& Get() {
    return Shared().logger;
}

std::string Open(const Options& options) {
    State& state = Shared();
    std::string error;
    if (!options.folder.empty()) {
        std::string path = options.folder + "/" + kFileName;
        try {
            auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, kFileBytes,
                                                                               kRotatedFiles);
            file->set_pattern("%Y-%m-%d %H:%M:%S.%e %-5l [%t] %v");
            state.sinks->add_sink(file);
            std::lock_guard lock(state.pathLock);
            // Reached only once the file sink exists, so a failed open leaves the path as it was.
            state.path = path;
        } catch (const spdlog::spdlog_ex& e) {
            error = e.what();
        }
    }
    if (options.toStderr) {
        auto err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        err->set_pattern("%H:%M:%S.%e %-5l %v");
        state.sinks->add_sink(err);
    }
    return error;
}

std::string FilePath() {
    State& state = Shared();
    std::lock_guard lock(state.pathLock);
    return state.path;
}

void Close() {
    State& state = Shared();
    state.collapsing->Finish();
    state.logger.flush();
    state.sinks->set_sinks({});
    std::lock_guard lock(state.pathLock);
    state.path.clear();
}

void Failure(std::string_view where, std::string_view words, std::string_view details) {
    State& state = Shared();
    if (details.empty())
        state.failures.error("{}: {}", where, words);
    else
        state.failures.error("{}: {}; {}", where, words, details);
    state.recent->Keep(std::string(words));
}

std::uint64_t ErrorCount() {
    return Shared().recent->Count();
}

std::vector<std::string> ErrorsSince(std::uint64_t count, std::size_t atMost) {
    return Shared().recent->Since(count, atMost);
}

std::vector<std::string> TakeErrors(std::uint64_t& mark, std::size_t atMost) {
    return Shared().recent->Take(mark, atMost);
}

}  // namespace tarn::log
