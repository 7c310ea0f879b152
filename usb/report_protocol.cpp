/*
 * Builds outgoing command reports and picks reply frames out of incoming ones. Commands are marked
 * FF 5A and replies FF A5; both then carry a length, a code, data and the low byte of the sum from
 * the length through the data. TakeInputReport shifts each report's bytes into the caller's
 * window, so a reply split over several reports is found once its last byte is in.
 * BuildReplyStream produces the form that search accepts.
 */
#include "usb/report_protocol.h"

#include <algorithm>
#include <cstring>

namespace tarn {

std::optional<Report> BuildCommandReport(std::uint8_t code, const std::uint8_t* data,
                                         std::size_t length) {
    if (length > 10 || (length > 0 && !data)) return std::nullopt;
    Report report{};
    // With two data bytes len is 5, report[1] is 7, counting from 0xFF through the checksum, and
    // the checksum lands in report[8]. Byte 0 stays 0 as the report id.
    const std::uint8_t len = static_cast<std::uint8_t>(length + 3);
    report[1] = static_cast<std::uint8_t>(len + 2);
    report[2] = 0xFF;
    report[3] = 0x5A;
    report[4] = len;
    report[5] = code;
    unsigned sum = len + code;
    for (std::size_t i = 0; i < length; ++i) {
        report[6 + i] = data[i];
        sum += data[i];
    }
    report[6 + length] = static_cast<std::uint8_t>(sum);
    return report;
}

Report BuildCommand(std::uint8_t code) {
    return *BuildCommandReport(code);
}

Report BuildAck(std::uint8_t replyCode) {
    const std::uint8_t data[2] = {0x00, replyCode};
    return *BuildCommandReport(kCmdAck, data, 2);
}

// The sum travels high byte first: 0x12345678 goes out as 12 34 56 78.
Report BuildChecksum(std::uint32_t sum) {
    const std::uint8_t data[4] = {
        static_cast<std::uint8_t>(sum >> 24), static_cast<std::uint8_t>(sum >> 16),
        static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)};
    return *BuildCommandReport(kCmdChecksum, data, 4);
}

bool FrameChecksumOk(const std::uint8_t* frame, std::size_t available) {
    if (available < 3) return false;
    const int c = frame[2] % 14;
    if (c < 3 || static_cast<std::size_t>(c) + 1 >= available) return false;
    unsigned sum = 0;
    // With a length byte of 3 this adds frame[2] and frame[3], and the result must equal frame[4].
    for (int i = 2; i <= c; ++i) sum += frame[i];
    return static_cast<std::uint8_t>(sum) == frame[c + 1];
}

FrameSearch TakeInputReport(ReceiveWindow& window, const std::uint8_t* report, std::size_t length) {
    FrameSearch result;
    if (!report || length < 2) return result;
    const std::size_t k = report[1];
    if (k > 15) return result;
    // Bytes the report did not deliver count as 0, as in a cleared read buffer.
    std::uint8_t stream[15] = {};
    std::memcpy(stream, report + 2, std::min(k, length - 2));

    auto& w = window.bytes;
    std::memmove(w.data(), w.data() + k, w.size() - k);
    std::memcpy(w.data() + w.size() - k, stream, k);
    window.fill = static_cast<std::uint8_t>(16 - k);

    // Starts at 11, the last place where the shortest valid frame still fits (11 + 3 + 2 = 16),
    // and goes backwards, so the newest complete frame wins.
    for (int i = 11; i >= 1; --i) {
        if (w[i] != 0xFF || w[i + 1] != 0xA5) continue;
        const int frameLength = w[i + 2];
        if (w[i - 1] != frameLength + 3 || i + frameLength + 2 > 16) continue;
        result.found = true;
        std::memcpy(result.frame.bytes.data(), w.data() + i,
                    static_cast<std::size_t>(frameLength) + 2);
        result.checksumOk =
            FrameChecksumOk(result.frame.bytes.data(), static_cast<std::size_t>(frameLength) + 2);
        // Breaks the marker so that the same frame is not found again when later reports shift it
        // along the window.
        w[i] = 0;
        break;
    }
    return result;
}

std::optional<StreamFrame> BuildReplyStream(std::uint8_t code, const std::uint8_t* payload,
                                            std::size_t payloadLength) {
    // prefix, FF, A5, L, code, payload, CHK: L = payload + 3, at most 13.
    if (payloadLength > 10 || (payloadLength > 0 && !payload)) return std::nullopt;
    StreamFrame out;
    const std::uint8_t len = static_cast<std::uint8_t>(payloadLength + 3);
    out.bytes[0] = static_cast<std::uint8_t>(len + 3);
    out.bytes[1] = 0xFF;
    out.bytes[2] = 0xA5;
    out.bytes[3] = len;
    out.bytes[4] = code;
    unsigned sum = len + code;
    for (std::size_t i = 0; i < payloadLength; ++i) {
        out.bytes[5 + i] = payload[i];
        sum += payload[i];
    }
    out.bytes[5 + payloadLength] = static_cast<std::uint8_t>(sum);
    out.size = payloadLength + 6;
    return out;
}

}  // namespace tarn
