/*
 * Checks the HID reports in both directions against literal bytes. A report holds the id 0, a
 * count of stream bytes and room for 15 of them. Outgoing frames are built whole, one to a report.
 * Incoming ones go report by report into a ReceiveWindow, which keeps its bytes between calls, so
 * that a frame may span two reports. The result of TakeInputReport speaks for that one call:
 * whether a frame came out, and whether its checksum held.
 */
#include "usb/report_protocol.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/usb/fake_hid_backend.h"

namespace tarn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The builders return a full report however short the frame is, so the expected bytes need the
// zeros too.
Bytes Padded(Bytes head) {
    head.resize(kReportSize, 0);
    return head;
}

// After the id come the stream count, FF 5A, L, the code, the data and the checksum. L counts
// itself, the code, the data and the checksum, and the stream count is L + 2. The checksum adds up
// everything from L on: for Data chunk 0 that is 0x0D + 0x28 + 55 = 0x6C.
TEST(OutputReportTest, EncodesTheCommandsByteForByte) {
    const std::uint8_t chunk[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char* name;
        Report report;
        Bytes expected;
    } cases[] = {
        {"QueryVersions", BuildCommand(kCmdQueryVersions),
         Padded({0x00, 0x05, 0xFF, 0x5A, 0x03, 0x03, 0x06})},
        {"Data chunk 0",
         *BuildCommandReport(kCmdData, chunk, 10),
         {0x00, 0x0F, 0xFF, 0x5A, 0x0D, 0x28, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x6C}},
        {"Ack of 0x06", BuildAck(0x06),
         Padded({0x00, 0x07, 0xFF, 0x5A, 0x05, 0x01, 0x00, 0x06, 0x0C})},
        {"Checksum", BuildChecksum(0x01020304),
         Padded({0x00, 0x09, 0xFF, 0x5A, 0x07, 0x09, 0x01, 0x02, 0x03, 0x04, 0x1A})},
        {"empty last Data chunk", *BuildCommandReport(kCmdData + 7, nullptr, 0),
         Padded({0x00, 0x05, 0xFF, 0x5A, 0x03, 0x2F, 0x32})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bytes(c.report.begin(), c.report.end()), c.expected) << c.name;
    // Eleven data bytes would make 2 + 3 + 11 = 16 stream bytes, one more than the report holds.
    EXPECT_FALSE(BuildCommandReport(kCmdData, chunk, 11)) << "more than 10 data bytes do not fit";
}

// Feeds reports into a window and tells what the last one brought out.
FrameSearch Feed(ReceiveWindow& window, const std::vector<Bytes>& reports) {
    FrameSearch last;
    for (const Bytes& report : reports)
        last = TakeInputReport(window, report.data(), report.size());
    return last;
}

// Incoming frames start with a byte that is L + 3, then FF A5: 0x06 for L = 3, 0x07 for L = 4. If
// that byte and L disagree, nothing is found; if they agree but L or the checksum is wrong, the
// frame is found and refused.
TEST(ReceiveWindowTest, FindsFramesAsTheyArrive) {
    using testing::InputReport;
    const Bytes ready = {0x06, 0xFF, 0xA5, 0x03, 0x03, 0x06};
    const Bytes state = {0x07, 0xFF, 0xA5, 0x04, 0x05, 0x01, 0x0A};
    Bytes both = state;
    both.insert(both.end(), ready.begin(), ready.end());
    struct Case {
        const char* name;
        std::vector<Bytes> reports;
        bool found;
        bool checksumOk;
        std::uint8_t code;
    } cases[] = {
        {"one whole frame", {InputReport(ready)}, true, true, kReplyReady},
        {"split: prefix FF A5, then L code CHK (first half)",
         {InputReport({0x06, 0xFF, 0xA5})},
         false,
         false,
         0},
        {"split: handled after the second report",
         {InputReport({0x06, 0xFF, 0xA5}), InputReport({0x03, 0x03, 0x06})},
         true,
         true,
         kReplyReady},
        {"two frames in one report: the later one", {InputReport(both)}, true, true, kReplyReady},
        {"bad checksum: found, refused",
         {InputReport({0x06, 0xFF, 0xA5, 0x03, 0x03, 0x07})},
         true,
         false,
         kReplyReady},
        {"bad checksum: never found again",
         {InputReport({0x06, 0xFF, 0xA5, 0x03, 0x03, 0x07}), InputReport({})},
         false,
         false,
         0},
        {"a taken frame is not found again",
         {InputReport(ready), InputReport({0x00})},
         false,
         false,
         0},
        {"L below 3 is refused",
         {InputReport({0x05, 0xFF, 0xA5, 0x02, 0x02, 0x00})},
         true,
         false,
         0},
        {"prefix that does not match L",
         {InputReport({0x07, 0xFF, 0xA5, 0x03, 0x03, 0x06})},
         false,
         false,
         0},
    };
    for (const Case& c : cases) {
        ReceiveWindow window;
        FrameSearch result = Feed(window, c.reports);
        EXPECT_EQ(result.found, c.found) << c.name;
        EXPECT_EQ(result.checksumOk, c.checksumOk) << c.name;
        // A refused frame's code is not compared, so the code column has no effect in those rows.
        if (c.found && c.checksumOk) {
            EXPECT_EQ(result.frame.code(), c.code) << c.name;
        }
    }
}

TEST(ReceiveWindowTest, OversizedOrShortReportsOverflowNothing) {
    ReceiveWindow window;
    Feed(window, {testing::InputReport({0x06, 0xFF, 0xA5})});
    const ReceiveWindow before = window;

    // The buffer is longer than a report, so with a count of 16 the refusal must come from the
    // count and not from running out of data.
    Bytes tooMany(32, 0xFF);
    tooMany[0] = 0;
    tooMany[1] = 16;  // more stream bytes than a report carries: ignored whole
    EXPECT_FALSE(TakeInputReport(window, tooMany.data(), tooMany.size()).found);
    tooMany[1] = 255;
    EXPECT_FALSE(TakeInputReport(window, tooMany.data(), tooMany.size()).found);
    EXPECT_EQ(window.bytes, before.bytes);
    EXPECT_FALSE(TakeInputReport(window, nullptr, 17).found);

    // A report shorter than it declares: the missing bytes count as 0.
    ReceiveWindow fresh;
    const Bytes shortReport = {0x00, 0x05, 0x03, 0x03};
    EXPECT_FALSE(TakeInputReport(fresh, shortReport.data(), shortReport.size()).found);
    EXPECT_EQ(fresh.bytes[12], 0x03);
    EXPECT_EQ(fresh.bytes[13], 0x00);
    // Two of the five declared bytes exist and land at 11 and 12, the first missing one is the 0
    // at 13, and fill is the index where the new bytes begin.
    EXPECT_EQ(fresh.fill, 11);

    // A long report: only its declared 15 stream bytes are taken.
    Bytes longReport(64, 0xEE);
    longReport[1] = 15;
    EXPECT_FALSE(TakeInputReport(window, longReport.data(), longReport.size()).found);
}

TEST(ReplyStreamTest, BuildsFramesThatTheWindowAccepts) {
    const std::uint8_t payload[7] = {1, 1, 2, 3, 4, 5, 6};
    auto frame = BuildReplyStream(kReplyVersions, payload, sizeof payload);
    ASSERT_TRUE(frame);
    // 13 is the three prefix bytes, L, the code, seven payload bytes and the checksum.
    EXPECT_EQ(frame->size, 13u);
    ReceiveWindow window;
    auto result = Feed(
        window,
        {testing::InputReport(Bytes(frame->bytes.begin(), frame->bytes.begin() + frame->size))});
    ASSERT_TRUE(result.found && result.checksumOk);
    // The sub-code is the first payload byte and data() counts from the one after it, so data(5)
    // is payload[6].
    EXPECT_EQ(result.frame.subCode(), 1);
    EXPECT_EQ(result.frame.data(5), 6);
}

}  // namespace
}  // namespace tarn
