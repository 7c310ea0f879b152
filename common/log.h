#pragma once

#include <spdlog/spdlog.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn::log {

// The tool's levelled log. Until Open() it goes nowhere, so commands and tests that never
// open it print nothing extra. Every thread may log at any time.
spdlog::logger& Get();

struct Options {
    std::string folder;     // where the rotating log file goes; empty: no file
    bool toStderr = false;  // --verbose: every line on standard error as well
};

// Adds the file sink (rotated, bounded in size) and, when asked, the stderr sink.
// Returns an error text when the file cannot be opened; the log then stays without it.
[[nodiscard]] std::string Open(const Options& options);

// The file the log is written to, or empty when there is none.
std::string FilePath();

// Flushes and drops every sink.
void Close();

// The last error lines are also kept in memory (opened or not), without their time stamps, so
// that a front end can show the reason under an alert: how many were logged so far, and the
// last `atMost` of those logged after the first `count`.
std::uint64_t ErrorCount();
std::vector<std::string> ErrorsSince(std::uint64_t count, std::size_t atMost = 3);
// The same after `mark`, moving the mark past the last one logged: each alert's reasons are
// what went wrong since the alert before it.
std::vector<std::string> TakeErrors(std::uint64_t& mark, std::size_t atMost = 3);

// An error the user is told about under its alert. The log line reads
// "<where>: <words>; <details>", but the memory above keeps only `words`: what happened, said
// for a person. `where` (the error code and page) and `details` (states, counters, addresses)
// are for whoever reads the log; empty details leave no "; ".
void Failure(std::string_view where, std::string_view words, std::string_view details = {});

template <typename... Args>
void Error(spdlog::format_string_t<Args...> format, Args&&... args) {
    Get().error(format, std::forward<Args>(args)...);
}
template <typename... Args>
void Warn(spdlog::format_string_t<Args...> format, Args&&... args) {
    Get().warn(format, std::forward<Args>(args)...);
}
template <typename... Args>
void Info(spdlog::format_string_t<Args...> format, Args&&... args) {
    Get().info(format, std::forward<Args>(args)...);
}
template <typename... Args>
void Debug(spdlog::format_string_t<Args...> format, Args&&... args) {
    Get().debug(format, std::forward<Args>(args)...);
}

}  // namespace tarn::log
