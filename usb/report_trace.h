#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn::usbtrace {

// --trace-usb: every report to and from the speaker, decoded, as a debug line of the log. Off,
// each hook costs one relaxed load of this flag.
inline std::atomic<bool> enabled{false};

void LogOutgoing(const std::uint8_t* report, std::size_t length);
void LogIncoming(const std::uint8_t* report, std::size_t length);

inline void Outgoing(const std::uint8_t* report, std::size_t length) {
    if (enabled.load(std::memory_order_relaxed)) LogOutgoing(report, length);
}
inline void Incoming(const std::uint8_t* report, std::size_t length) {
    if (enabled.load(std::memory_order_relaxed)) LogIncoming(report, length);
}

// "QueryVersions, len 3, checksum ok": an output report (byte 0 = report id) decoded.
std::string DecodeOutgoing(const std::uint8_t* report, std::size_t length);

// Name of a command code ("Data chunk 17" for the data chunks) and of a reply code.
std::string CommandName(std::uint8_t code);
std::string ReplyName(std::uint8_t code);

}  // namespace tarn::usbtrace
