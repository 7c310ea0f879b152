#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarn {

// Identifiers of the master speaker's HID interface.
inline constexpr std::uint16_t kSpeakerVendorId = 0x27AC;
inline constexpr std::uint16_t kSpeakerProductId = 0x1050;

inline constexpr std::size_t kReportSize = 17;
using Report = std::array<std::uint8_t, kReportSize>;

// Command codes (host to speaker).
enum CommandCode : std::uint8_t {
    kCmdAck = 0x01,
    kCmdStartUpdate = 0x02,
    kCmdQueryVersions = 0x03,
    kCmdBeginMcuData = 0x04,
    kCmdEndMcuData = 0x05,
    kCmdBeginDspData = 0x06,
    kCmdEndDspData = 0x07,
    kCmdFinish = 0x08,
    kCmdChecksum = 0x09,
    kCmdProgramSlaveMcu = 0x0A,
    kCmdProgramSlaveDsp = 0x0B,
    kCmdQuerySlave = 0x0D,
    kCmdData = 0x28,  // + chunk index 0 to 204
};

// Reply codes (speaker to host).
enum ReplyCode : std::uint8_t {
    kReplyAck = 0x01,
    kReplyVersions = 0x02,
    kReplyReady = 0x03,
    kReplySlaveProgress = 0x04,
    kReplySlaveState = 0x05,
    kReplyBlockDone = 0x06,
    kReplyVerifyResult = 0x07,
};

inline constexpr std::uint8_t kVerifyMismatch = 0x00;
inline constexpr std::uint8_t kVerifyOk = 0xAA;
inline constexpr std::uint8_t kSlaveDone = 0xEE;
inline constexpr std::uint8_t kSlaveFailed = 0xDD;
inline constexpr int kLastChunkOfBlock = 204;
inline constexpr int kLastChunkBytes = 8;  // 204 chunks of 10 bytes and one of 8 make a block
// Byte 1 of an Ack report: its stream bytes (FF 5A, LEN, code, two data bytes, CHK).
inline constexpr std::uint8_t kAckStreamBytes = 7;

// Output report: 00, LEN+2, FF 5A, LEN, code, data, CHK (sum of LEN, code and data), zeros.
// At most 10 data bytes fit; more are refused (empty result).
std::optional<Report> BuildCommandReport(std::uint8_t code, const std::uint8_t* data = nullptr,
                                         std::size_t length = 0);
Report BuildCommand(std::uint8_t code);
Report BuildAck(std::uint8_t replyCode);
Report BuildChecksum(std::uint32_t sum);

// A reply frame as found in the stream: FF A5 L code [sub-code] [data] CHK, L + 2 bytes, kept
// in a zero-filled buffer so that a field the frame does not carry reads as 0.
struct ReplyFrame {
    std::array<std::uint8_t, 16> bytes{};
    int length() const { return bytes[2]; }  // L
    std::uint8_t code() const { return bytes[3]; }
    std::uint8_t subCode() const { return bytes[4]; }
    std::uint8_t data(int i) const { return bytes[5 + i]; }
    // How many bytes follow the sub-code before the checksum.
    int dataCount() const { return length() >= 4 ? length() - 4 : 0; }
    bool hasSubCode() const { return length() >= 4; }
};

// The 16 most recent stream bytes of the input reports and the frame search over them.
struct ReceiveWindow {
    std::array<std::uint8_t, 16> bytes{};
    std::uint8_t fill = 0;

    void Clear() {
        bytes.fill(0);
        fill = 0;
    }
};

// The result of taking one input report into the window.
struct FrameSearch {
    bool found = false;       // a frame lay in the window (and was marked as taken)
    bool checksumOk = false;  // ... and its checksum was right
    ReplyFrame frame;
};

// Adds the stream bytes of one input report (byte 1 = their count) to the window and looks for
// the frame that starts highest in it. A report declaring more than 15 stream bytes carries
// more than a report can and is ignored whole, as is a missing report.
FrameSearch TakeInputReport(ReceiveWindow& window, const std::uint8_t* report, std::size_t length);

// Frame checksum: L below 3 is refused; otherwise the sum of bytes 2 to L must equal byte L + 1.
bool FrameChecksumOk(const std::uint8_t* frame, std::size_t available);

// The reply frame with its prefix, as the speaker puts it into the stream (for simulators).
struct StreamFrame {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t size = 0;
};
std::optional<StreamFrame> BuildReplyStream(std::uint8_t code, const std::uint8_t* payload,
                                            std::size_t payloadLength);

}  // namespace tarn
