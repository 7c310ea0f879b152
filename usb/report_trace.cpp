/*
 * Turns the raw bytes of USB reports into readable debug lines. An output report carries one whole
 * command, so it is decoded by itself, without state. A reply may be spread over several input
 * reports, so incoming bytes go through a window that outlives the call, and a reply is named once
 * its frame is complete. Checksums are judged and shown in the line, not used to suppress it.
 */
#include "usb/report_trace.h"

#include <cstdio>
#include <mutex>

#include "common/log.h"
#include "usb/report_protocol.h"

namespace tarn::usbtrace {
namespace {

std::string Hex(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string Bytes(const std::uint8_t* bytes, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        char piece[4];
        // Four chars hold the space, two hex digits and the terminator.
        std::snprintf(piece, sizeof piece, "%s%02X", i ? " " : "", bytes[i]);
        text += piece;
    }
    return text;
}

// Replies arrive as a stream cut into reports; the trace follows it with a window of its own,
// fed only from the reader thread's hook.
std::mutex windowLock;
ReceiveWindow window;

}  // namespace

std::string CommandName(std::uint8_t code) {
    // Chunk codes run from 0x28 to 0xF4 and all but the first lack an enumerator, so the range is
    // tested ahead of the switch: 0x39 gives 57 - 40 = 17.
    if (code >= kCmdData && code <= kCmdData + kLastChunkOfBlock)
        return "Data chunk " + std::to_string(code - kCmdData);
    switch (code) {
        case kCmdAck:
            return "Ack";
        case kCmdStartUpdate:
            return "StartUpdate";
        case kCmdQueryVersions:
            return "QueryVersions";
        case kCmdBeginMcuData:
            return "BeginMcuData";
        case kCmdEndMcuData:
            return "EndMcuData";
        case kCmdBeginDspData:
            return "BeginDspData";
        case kCmdEndDspData:
            return "EndDspData";
        case kCmdFinish:
            return "Finish";
        case kCmdChecksum:
            return "Checksum";
        case kCmdProgramSlaveMcu:
            return "ProgramSlaveMcu";
        case kCmdProgramSlaveDsp:
            return "ProgramSlaveDsp";
        case kCmdQuerySlave:
            return "QuerySlave";
    }
    return "command " + Hex(code);
}

std::string ReplyName(std::uint8_t code) {
    switch (code) {
        case kReplyAck:
            return "Ack";
        case kReplyVersions:
            return "Versions";
        case kReplyReady:
            return "Ready";
        case kReplySlaveProgress:
            return "SlaveProgress";
        case kReplySlaveState:
            return "SlaveState";
        case kReplyBlockDone:
            return "BlockDone";
        case kReplyVerifyResult:
            return "VerifyResult";
    }
    return "reply " + Hex(code);
}

// The length is tested before any byte is read, and LEN + 3, the index of CHK, must lie inside the
// report: with 17 bytes LEN may be at most 13. Anything else is dumped as hex, a null report as an
// empty dump.
std::string DecodeOutgoing(const std::uint8_t* r, std::size_t length) {
    // 00, LEN+2, FF 5A, LEN, code, data (LEN - 3 bytes), CHK
    if (!r || length < 7 || r[2] != 0xFF || r[3] != 0x5A || r[4] < 3 ||
        static_cast<std::size_t>(r[4]) + 3 >= length)
        return "not a command frame: " + Bytes(r, r ? std::min<std::size_t>(length, 17) : 0);
    const int len = r[4];
    unsigned sum = 0;
    // QueryVersions has LEN 3 and code 3, so bytes 4 and 5 add up to 6, which byte 6 must hold.
    // The sum is compared modulo 256.
    for (int i = 4; i <= len + 2; ++i) sum += r[i];
    const bool ok = static_cast<std::uint8_t>(sum) == r[len + 3];
    std::string text = CommandName(r[5]);
    // Chunk data is plain payload, so no sub-code is shown for it. An Ack with two data bytes (LEN
    // 5) shows the second, byte 7; other commands show the first, byte 6.
    if (len > 3 && !(r[5] >= kCmdData && r[5] <= kCmdData + kLastChunkOfBlock))
        text += " (sub " + Hex(r[5 + (r[5] == kCmdAck && len > 4 ? 2 : 1)]) + ")";
    return text + ", len " + std::to_string(len) + ", checksum " + (ok ? "ok" : "bad");
}

void LogOutgoing(const std::uint8_t* report, std::size_t length) {
    log::Debug("USB out: {}", DecodeOutgoing(report, length));
}

void LogIncoming(const std::uint8_t* report, std::size_t length) {
    FrameSearch search;
    {
        // The lock covers the window alone; the result is a copy, so naming and logging run
        // without it.
        std::lock_guard<std::mutex> lock(windowLock);
        search = TakeInputReport(window, report, length);
    }
    if (!search.found) {
        log::Debug("USB in: {} stream bytes, no whole reply yet",
                   report && length >= 2 ? report[1] : 0);
        return;
    }
    const ReplyFrame& f = search.frame;
    std::string text = ReplyName(f.code());
    if (f.hasSubCode()) text += " (sub " + Hex(f.subCode()) + ")";
    log::Debug("USB in: {}, len {}, checksum {}", text, f.length(),
               search.checksumOk ? "ok" : "bad");
}

}  // namespace tarn::usbtrace
