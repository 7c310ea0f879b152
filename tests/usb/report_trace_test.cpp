// The decoding --trace-usb writes: names, sub-codes, lengths and checksums of real frames.
#include <gtest/gtest.h>

#include "usb/report_protocol.h"
#include "usb/report_trace.h"

namespace tarn {
namespace {

// The printed len is the frame's L, so ten data bytes give 13. A chunk's number is its code's
// distance from kCmdData, and the sub 0x12 of Checksum is the high byte of 0x12345678, which goes
// out first.
TEST(ReportTrace, DecodesOutgoingFrames) {
    Report damaged = BuildCommand(kCmdStartUpdate);
    damaged[6] ^= 0x01;  // the checksum byte
    const std::uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const struct {
        Report report;
        const char* text;
    } cases[] = {
        {BuildCommand(kCmdQueryVersions), "QueryVersions, len 3, checksum ok"},
        {BuildAck(kReplyVersions), "Ack (sub 0x02), len 5, checksum ok"},
        {BuildChecksum(0x12345678), "Checksum (sub 0x12), len 7, checksum ok"},
        {*BuildCommandReport(kCmdData + 17, data, 10), "Data chunk 17, len 13, checksum ok"},
        {damaged, "StartUpdate, len 3, checksum bad"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usbtrace::DecodeOutgoing(c.report.data(), c.report.size()), c.text);
    Report empty{};
    // rfind with position 0 can match just at the start, so this tests the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(usbtrace::DecodeOutgoing(empty.data(), empty.size()).rfind("not a command frame", 0),
              0u);
    EXPECT_EQ(usbtrace::DecodeOutgoing(nullptr, 0).rfind("not a command frame", 0), 0u);
    // A length byte that points past the report is no frame.
    Report longer = BuildCommand(kCmdFinish);
    // Byte 4 is L, after the id, the stream count and FF 5A.
    longer[4] = 200;
    EXPECT_EQ(usbtrace::DecodeOutgoing(longer.data(), longer.size()).rfind("not a", 0), 0u);
}

// A code without a name must still be readable in the trace, so it falls back to its hex value.
TEST(ReportTrace, NamesEveryReply) {
    EXPECT_EQ(usbtrace::ReplyName(kReplyBlockDone), "BlockDone");
    EXPECT_EQ(usbtrace::ReplyName(kReplyVerifyResult), "VerifyResult");
    EXPECT_EQ(usbtrace::ReplyName(0x7E), "reply 0x7E");
    EXPECT_EQ(usbtrace::CommandName(kCmdData + kLastChunkOfBlock), "Data chunk 204");
}

}  // namespace
}  // namespace tarn
