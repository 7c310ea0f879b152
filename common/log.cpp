#include "common/log.h"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <memory>
#include <mutex>

namespace tarn::log {
namespace {

// Bounds of the file: five files of 1 MiB each, the oldest dropped.
constexpr std::size_t kFileBytes = 1024 * 1024;
constexpr std::size_t kFiles = 5;
const char* const kFileName = "tarn-update.log";

struct State {
    std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks =
        std::make_shared<spdlog::sinks::dist_sink_mt>();
    spdlog::logger logger{"tarn-update", sinks};
    std::mutex pathLock;
    std::string path;

    State() {
        logger.set_level(spdlog::level::debug);
        logger.set_pattern("%Y-%m-%d %H:%M:%S.%e %-5l [%t] %v");
        logger.flush_on(spdlog::level::warn);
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
            auto file =
                std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, kFileBytes, kFiles);
            file->set_pattern("%Y-%m-%d %H:%M:%S.%e %-5l [%t] %v");
            state.sinks->add_sink(file);
            std::lock_guard lock(state.pathLock);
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
    state.logger.flush();
    state.sinks->set_sinks({});
    std::lock_guard lock(state.pathLock);
    state.path.clear();
}

}  // namespace tarn::log
