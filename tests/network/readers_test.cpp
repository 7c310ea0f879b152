/*
 * Feeds fixed strings to the readers of ping, "arp -a", ipconfig and /proc/net/arp output, and to
 * the address check and URL builder, and compares what comes back. No test here sends a ping or
 * reads a live table. The summary, ipconfig and ARP writers are checked by passing their text to
 * the same readers, so a layout changed on one side only fails here. The tables of cases pair near
 * misses with good input, because a plain substring search would accept several of them.
 */
#include <gtest/gtest.h>

#include <string>

#include "network/ipv4.h"
#include "network/tool_output.h"

namespace tarn {
namespace {

// The first "replies" lines are answers and the rest time-outs, four in all. The loss text is
// passed in, not calculated, so a case can contradict its own reply lines, as WindowsPing(4,
// "50%") does.
std::string WindowsPing(int replies, const std::string& loss) {
    std::string text = "\r\nPinging 192.168.1.37 with 32 bytes of data:\r\n";
    for (int i = 0; i < 4; ++i)
        text += i < replies ? "Reply from 192.168.1.37: bytes=32 time=2ms TTL=255\r\n"
                            : "Request timed out.\r\n";
    // With 3 and "25%" this reads "Received = 3, Lost = 1 (25% loss)".
    return text + "\r\nPing statistics for 192.168.1.37:\r\n    Packets: Sent = 4, Received = " +
           std::to_string(replies) + ", Lost = " + std::to_string(4 - replies) + " (" + loss +
           " loss),\r\n";
}

// "100%" and "50%" both end in the characters "0%", so a search for "0%" alone would take a total
// loss for a perfect run. Two cases have four reply lines and a true "0%" as well, and must still
// fail because another loss figure stands in the same text.
TEST(PingReader, NeedsFourAnswersAndNoLoss) {
    struct Case {
        std::string output;
        bool answered;
    };
    const Case cases[] = {
        {WindowsPing(4, "0%"), true},
        {WindowsPing(3, "25%"), false},  // three answers and a time-out
        {WindowsPing(2, "50%"), false},
        {WindowsPing(0, "100%"), false},
        {WindowsPing(4, "0%") + "Lost = 4 (100% loss)", false},  // "100%" beside "0%"
        {WindowsPing(4, "50%") + " 0%", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PingOutputShowsAllAnswers(c.output), c.answered) << c.output;
}

TEST(PingReader, ReadsTheIputilsSummary) {
    struct Case {
        std::string output;
        // The number of echoes the caller asked for. The same clean summary of 2 sent and 2
        // received passes when 2 were asked for and fails when 4 were.
        int echoes;
        bool answered;
    };
    // The "+4 errors" field stands between the received count and the loss, so the loss is not
    // always the next field after "received".
    const Case cases[] = {
        {"4 packets transmitted, 4 received, 0% packet loss, time 3004ms", 4, true},
        {"2 packets transmitted, 2 received, 0% packet loss, time 1001ms", 2, true},
        {"4 packets transmitted, 3 received, 25% packet loss, time 3004ms", 4, false},
        {"4 packets transmitted, 0 received, +4 errors, 100% packet loss", 4, false},
        {"2 packets transmitted, 2 received, 0% packet loss", 4, false},
        {"ping: connect: Network is unreachable", 4, false},
        {"", 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PingSummaryShowsAllAnswers(c.output, c.echoes), c.answered) << c.output;
}

// The sweep counts a host that answered any of its echoes.
TEST(PingReader, SeesAnyAnswer) {
    // One answer of two is enough here, while the stricter reader above refuses any loss. The
    // count must be a whole number: "12x received" does not pass as 12 answers.
    const std::pair<std::string, bool> cases[] = {
        {"2 packets transmitted, 2 received, 0% packet loss, time 1001ms", true},
        {"2 packets transmitted, 1 received, 50% packet loss, time 1001ms", true},
        {"2 packets transmitted, 0 received, 100% packet loss, time 1001ms", false},
        {"2 packets transmitted, 0 received, +2 errors, 100% packet loss", false},
        {"2 packets transmitted, 12x received", false},
        {"ping: connect: Network is unreachable", false},
        {"", false},
    };
    for (const auto& [output, answered] : cases)
        EXPECT_EQ(PingSummaryShowsAnAnswer(output), answered) << output;
}

// The echoes counted in the process are written as "ping -q" prints them and read back by the
// same readers, so the sweep slots and the Wi-Fi log read as before.
TEST(PingSummaryWriter, ReadsBackThroughTheReaders) {
    struct Case {
        EchoTally tally;
        // Given apart from the tally, since fewer echoes may have been sent than asked for: the
        // fourth case sent 1 of 2.
        int echoes;
        std::string summary;
        bool all;
        bool any;
    };
    // Tallies are filled by position. In the first, the round trips 0.05 and 0.07 have the sum
    // 0.12 and the sum of squares 0.0074, so the average is 0.06 and the deviation sqrt(0.0037 -
    // 0.0036) = 0.01; the time 1001.4 is printed as 1001. The last tally sent nothing: its loss is
    // written as 0%, with no division by zero, and yet neither reader may take it for an answer.
    const Case cases[] = {
        {{2, 2, 0, 1001.4, 0.05, 0.07, 0.12, 0.0074},
         2,
         "2 packets transmitted, 2 received, 0% packet loss, time 1001ms\n"
         "rtt min/avg/max/mdev = 0.050/0.060/0.070/0.010 ms\n",
         true,
         true},
        {{4, 3, 0, 3003, 1, 1, 3, 3},
         4,
         "4 packets transmitted, 3 received, 25% packet loss, time 3003ms\n",
         false,
         true},
        {{2, 0, 0, 1000, 0, 0, 0, 0},
         2,
         "2 packets transmitted, 0 received, 100% packet loss, time 1000ms\n",
         false,
         false},
        {{1, 0, 1, 0, 0, 0, 0, 0},
         2,
         "1 packets transmitted, 0 received, +1 errors, 100% packet loss, time 0ms\n",
         false,
         false},
        {{0, 0, 0, 0, 0, 0, 0, 0},
         1,
         "0 packets transmitted, 0 received, 0% packet loss, time 0ms\n",
         false,
         false},
    };
    for (const Case& c : cases) {
        const std::string text = FormatPingSummary("10.1.2.3", c.tally);
        // rfind with position 0 can match only at the start, so this tests that the text begins
        // with the header.
        EXPECT_EQ(text.rfind("PING 10.1.2.3 (10.1.2.3) 56(84) bytes of data.\n\n"
                             "--- 10.1.2.3 ping statistics ---\n",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find(c.summary), std::string::npos) << text;
        EXPECT_EQ(PingSummaryShowsAllAnswers(text, c.echoes), c.all) << text;
        EXPECT_EQ(PingSummaryShowsAnAnswer(text), c.any) << text;
    }
}

// Two module entries stand between a router and the broadcast address, with the padding and line
// ends of the Windows tool.
const std::string kArpTable =
    "\r\nInterface: 192.168.1.10 --- 0x3\r\n"
    "  Internet Address      Physical Address      Type\r\n"
    "  192.168.1.1           00-11-22-33-44-55     dynamic   \r\n"
    "  192.168.1.37          84-17-15-00-2a-6b     dynamic   \r\n"
    "  192.168.1.38          84-17-15-00-2a-6c     dynamic   \r\n"
    "  192.168.1.255         ff-ff-ff-ff-ff-ff     static    \r\n";

TEST(ArpReader, CollectsPrefixedEntriesInTableOrder) {
    const ArpScan scan = ReadArpTable(kArpTable, "84-17-15-00");
    EXPECT_TRUE(scan.found);
    ASSERT_EQ(scan.count, 2);
    EXPECT_EQ(scan.mac[0], "84-17-15-00-2a-6b");
    EXPECT_EQ(scan.ip[0], "192.168.1.37");
    EXPECT_EQ(scan.mac[1], "84-17-15-00-2a-6c");
    EXPECT_EQ(scan.ip[1], "192.168.1.38");
    // A slot past the count stays empty.
    EXPECT_EQ(scan.ip[2], "");
}

TEST(ArpReader, EdgeCases) {
    // The same MAC in two interface sections: both entries get the first address.
    const std::string twice = kArpTable +
                              "\r\nInterface: 10.0.0.5 --- 0x4\r\n"
                              "  10.0.0.9              84-17-15-00-2a-6b     dynamic   \r\n";
    ArpScan scan = ReadArpTable(twice, "84-17-15-00");
    ASSERT_EQ(scan.count, 3);
    // The third entry's own line says 10.0.0.9. It is counted separately but gets the address
    // beside the first appearance of its MAC.
    EXPECT_EQ(scan.ip[2], "192.168.1.37");

    scan = ReadArpTable(kArpTable, "84-17-15-01");
    EXPECT_FALSE(scan.found);
    EXPECT_EQ(scan.count, 0);
    // An empty prefix finds nothing, although as a substring it would match everywhere.
    EXPECT_FALSE(ReadArpTable(kArpTable, "").found);
    EXPECT_FALSE(ReadArpTable("", "84-17-15-00").found);

    // An address that starts the text; a MAC that starts it has no address.
    scan = ReadArpTable("1.1.1.1 84-17-15-00-00-01", "84-17-15-00");
    EXPECT_TRUE(scan.found);
    EXPECT_EQ(scan.ip[0], "1.1.1.1");
    EXPECT_FALSE(ReadArpTable("84-17-15-00-00-01 dynamic", "84-17-15-00").found);
    // A stray character in front of the MAC does not stand in for an address.
    EXPECT_FALSE(ReadArpTable("x84-17-15-00-00-01", "84-17-15-00").found);
}

// Entries seven and eight are dropped without a sign of it: found stays true and the count stops
// at 6, so the last valid index is 5.
TEST(ArpReader, KeepsTheFirstSixOfMoreEntries) {
    std::string table = "  Internet Address      Physical Address      Type\r\n";
    // The digit is appended to "0" to form the last MAC byte, so this loop must stay below 10.
    for (int i = 1; i <= 8; ++i)
        table += "  10.0.0." + std::to_string(i) + "              84-17-15-00-00-0" +
                 std::to_string(i) + "     dynamic   \r\n";
    const ArpScan scan = ReadArpTable(table, "84-17-15-00");
    EXPECT_TRUE(scan.found);
    ASSERT_EQ(scan.count, 6);
    EXPECT_EQ(scan.ip[5], "10.0.0.6");
    EXPECT_EQ(scan.mac[5], "84-17-15-00-00-06");
}

TEST(IpconfigReader, KeepsTheBlankAfterTheColonAndTheFinalDot) {
    const std::string output =
        "\r\nWindows IP Configuration\r\n\r\n\r\nEthernet adapter Ethernet:\r\n\r\n"
        "   Connection-specific DNS Suffix  . : lan\r\n"
        "   Link-local IPv6 Address . . . . . : fe80::1c2d:3e4f:5a6b:7c8d%3\r\n"
        "   IPv4 Address. . . . . . . . . . . : 10.0.0.27\r\n"
        "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n"
        "   IPv4 Address. . . . . . . . . . . : 192.168.7.3\r\n";
    EXPECT_EQ(ReadIpconfigPrefix(output), " 10.0.0.");
    EXPECT_EQ(ReadIpconfigPrefix(FormatIpconfig("192.168.1.10")), " 192.168.1.");
    // Without an address the result is wholly empty, without even the blank.
    EXPECT_EQ(ReadIpconfigPrefix("Windows IP Configuration\r\n"), "");
    EXPECT_EQ(ReadIpconfigPrefix(""), "");
}

// Two of the six rows survive. Flags 0x0 mark an incomplete entry, while 0x6 has the complete bit
// 0x2 set beside another one, so the flags cannot be compared for equality with 0x2. The others
// fail for the octet 300, a MAC of five bytes and a line without columns.
TEST(ProcNetArp, KeepsCompleteEntriesInDashForm) {
    const std::string text =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "10.213.7.50      0x1         0x2         84:17:15:00:2A:6B     *        tvp\n"
        "10.213.7.51      0x1         0x0         00:00:00:00:00:00     *        tvp\n"
        "10.213.7.52      0x1         0x6         84:17:15:00:2a:6c     *        tvp\n"
        "10.213.7.300     0x1         0x2         84:17:15:00:2a:6d     *        tvp\n"
        "10.213.7.53      0x1         0x2         84:17:15:00:2a        *        tvp\n"
        "garbage\n";
    const auto entries = ReadProcNetArp(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].ip, "10.213.7.50");
    // Colons become dashes and capitals small letters; the prefix searched for below is in that
    // form.
    EXPECT_EQ(entries[0].mac, "84-17-15-00-2a-6b");
    EXPECT_EQ(entries[1].ip, "10.213.7.52");
    // Through the "arp -a" layout the same reader finds them.
    const ArpScan scan = ReadArpTable(FormatArpTable("10.213.7.1", entries), "84-17-15-00");
    ASSERT_EQ(scan.count, 2);
    EXPECT_EQ(scan.ip[0], "10.213.7.50");
    EXPECT_EQ(scan.ip[1], "10.213.7.52");
}

// The whole string has to be an address, so a blank at either end fails it, and so does anything
// that ping could read as an option. Four digits in one part fail even where the value would fit,
// as in 0001.
TEST(Ipv4, OnlyDottedDecimalAddressesPass) {
    for (const char* good : {"1.1.1.1", "192.168.1.37", "255.255.255.255", "0.0.0.0"})
        EXPECT_TRUE(IsDottedIpv4(good)) << good;
    for (const char* bad : {"", "1.1.1", "1.1.1.1.1", "256.1.1.1", "1.1.1.1 ", " 1.1.1.1", "1..1.1",
                            "1.1.1.0001", "-c 1", "1.1.1.1;reboot", "a.b.c.d", "1.1.1."})
        EXPECT_FALSE(IsDottedIpv4(bad)) << bad;
    // Port 80 is the default of HTTP and is left out; other ports are written. A host that is not
    // a dotted address gives an empty string, not a partial URL.
    EXPECT_EQ(ModuleUrl("10.0.0.7", 80, "/index.asp"), "http://10.0.0.7/index.asp");
    EXPECT_EQ(ModuleUrl("10.0.0.7", 8080, "/index.asp"), "http://10.0.0.7:8080/index.asp");
    EXPECT_EQ(ModuleUrl("evil.example/x?", 80, "/index.asp"), "");
}

}  // namespace
}  // namespace tarn
