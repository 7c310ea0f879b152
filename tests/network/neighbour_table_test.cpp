/*
 * Builds netlink messages byte by byte and feeds them to the neighbour table's readers, so no
 * kernel table or socket is needed. The helpers nest: attributes go into a neighbour message, and
 * messages are joined into a buffer that may close with an end-of-dump message. The tests then
 * check which entries are kept, how the end of a dump is told from a buffer with more to follow,
 * and what becomes of wrong lengths.
 */
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "network/neighbour_table.h"

namespace tarn {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
    // Pads the whole buffer, not just the new piece, to a multiple of four, so the next piece
    // starts aligned as long as the buffer starts at a header.
    out.resize(NLMSG_ALIGN(out.size()), 0);
}

Bytes Attribute(std::uint16_t type, const Bytes& value) {
    rtattr header{};
    // The length counts header and value but not the padding: a six-byte MAC gives 10, while the
    // attribute takes up 12 bytes.
    header.rta_len = static_cast<std::uint16_t>(RTA_LENGTH(value.size()));
    header.rta_type = type;
    Bytes out;
    Append(out, &header, sizeof header);
    out.insert(out.end(), value.begin(), value.end());
    out.resize(RTA_ALIGN(out.size()), 0);
    return out;
}

// One RTM_NEWNEIGH message as the kernel writes it.
Bytes Neighbour(std::uint16_t state, const Bytes& ip, const Bytes& mac,
                std::uint8_t family = AF_INET) {
    ndmsg body{};
    body.ndm_family = family;
    body.ndm_state = state;
    Bytes payload;
    Append(payload, &body, sizeof body);
    for (const Bytes& a : {Attribute(NDA_DST, ip), Attribute(NDA_LLADDR, mac)})
        payload.insert(payload.end(), a.begin(), a.end());
    nlmsghdr header{};
    // With an IPv4 address and a full MAC this is 48: 16 for the message header, 12 for the ndmsg,
    // 8 for the address attribute and 12 for the MAC attribute.
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(payload.size()));
    header.nlmsg_type = RTM_NEWNEIGH;
    Bytes out;
    Append(out, &header, sizeof header);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Done() {
    nlmsghdr header{};
    header.nlmsg_len = NLMSG_LENGTH(sizeof(int));
    header.nlmsg_type = NLMSG_DONE;
    Bytes out;
    Append(out, &header, sizeof header);
    // The end message carries an int, left at zero here, which makes it 20 bytes long.
    out.resize(out.size() + NLMSG_ALIGN(sizeof(int)), 0);
    return out;
}

const Bytes kIp = {10, 0, 0, 200};
const Bytes kMac = {0x84, 0x17, 0x15, 0x00, 0x2a, 0x6b};

TEST(NeighbourMessages, KeepsCompleteIpv4EntriesInDashForm) {
    struct Case {
        const char* what;
        Bytes message;
        bool kept;
    };
    // The first three differ only in state and are kept. The others each break one condition: a
    // state without a usable MAC, another family, or an address or MAC of the wrong size. The long
    // address still claims to be IPv4, so its size alone must rule it out.
    const Case cases[] = {
        {"reachable", Neighbour(NUD_REACHABLE, kIp, kMac), true},
        {"stale", Neighbour(NUD_STALE, kIp, kMac), true},
        {"permanent", Neighbour(NUD_PERMANENT, kIp, kMac), true},
        {"incomplete", Neighbour(NUD_INCOMPLETE, kIp, kMac), false},
        {"failed", Neighbour(NUD_FAILED, kIp, kMac), false},
        {"IPv6", Neighbour(NUD_REACHABLE, Bytes(16, 1), kMac, AF_INET6), false},
        {"short MAC", Neighbour(NUD_REACHABLE, kIp, {0x84, 0x17, 0x15}), false},
        {"long address", Neighbour(NUD_REACHABLE, Bytes(16, 1), kMac), false},
    };
    for (const Case& c : cases) {
        std::vector<NeighbourEntry> entries;
        // A dropped entry is not an error: with no end message in the buffer, the answer is still
        // that more may follow.
        EXPECT_EQ(ReadNeighbourMessages(c.message.data(), c.message.size(), entries),
                  NeighbourDumpPart::kMore)
            << c.what;
        ASSERT_EQ(entries.size(), c.kept ? 1u : 0u) << c.what;
        if (c.kept) {
            EXPECT_EQ(entries[0].ip, "10.0.0.200") << c.what;
            EXPECT_EQ(entries[0].mac, "84-17-15-00-2a-6b") << c.what;
        }
    }
}

TEST(NeighbourMessages, ReadsABufferUpToTheEndOfTheDump) {
    // Two neighbours of 48 bytes and the end message of 20 lie back to back, so the reader has to
    // step by each message's own length.
    Bytes buffer = Neighbour(NUD_REACHABLE, kIp, kMac);
    const Bytes second = Neighbour(NUD_STALE, {192, 168, 1, 1}, {0, 0x11, 0x22, 0x33, 0x44, 0x55});
    buffer.insert(buffer.end(), second.begin(), second.end());
    const Bytes done = Done();
    buffer.insert(buffer.end(), done.begin(), done.end());
    std::vector<NeighbourEntry> entries;
    EXPECT_EQ(ReadNeighbourMessages(buffer.data(), buffer.size(), entries),
              NeighbourDumpPart::kDone);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].ip, "192.168.1.1");
    // The leading zero byte must print as two digits.
    EXPECT_EQ(entries[1].mac, "00-11-22-33-44-55");
}

// An announcement of a failed entry carries no MAC; the echoes still need its address and state.
TEST(NeighbourMessages, ReadsFailedEntriesAsRecordsWithoutMac) {
    // The empty value still makes a MAC attribute, one of four bytes with a header alone, so the
    // reader must judge by the value's size and not by the attribute being there.
    const Bytes failed = Neighbour(NUD_FAILED, kIp, {});
    std::vector<NeighbourRecord> records;
    EXPECT_EQ(ReadNeighbourRecords(failed.data(), failed.size(), records),
              NeighbourDumpPart::kMore);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, NUD_FAILED);
    EXPECT_FALSE(records[0].hasMac);
    EXPECT_EQ(records[0].ip, (std::array<std::uint8_t, 4>{10, 0, 0, 200}));
}

// The buffer is read like any outside input: lengths that overrun it end the read, never
// a read past its end.
TEST(NeighbourMessages, LengthsThatOverrunTheBufferAreAnError) {
    const Bytes whole = Neighbour(NUD_REACHABLE, kIp, kMac);
    Bytes longMessage = whole;
    const std::uint32_t tooLong = static_cast<std::uint32_t>(whole.size() + 64);
    // The message length is the first field of the header, so overwriting the first four bytes
    // changes it alone: 112 is claimed where 48 are present.
    std::memcpy(longMessage.data(), &tooLong, sizeof tooLong);
    Bytes tinyMessage = whole;
    // Less than the 16 bytes of the header itself, so stepping by it would land inside the same
    // header.
    const std::uint32_t tiny = 4;
    std::memcpy(tinyMessage.data(), &tiny, sizeof tiny);
    Bytes longAttribute = whole;
    // The first attribute follows the two headers; its length now runs past the message.
    const std::size_t attributeAt = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ndmsg));
    const std::uint16_t overrun = 200;
    std::memcpy(longAttribute.data() + attributeAt, &overrun, sizeof overrun);

    struct Case {
        const char* what;
        Bytes buffer;
        NeighbourDumpPart part;
    };
    // A wrong message length is an error because the next message can't be found. A wrong
    // attribute length spoils only its own message, which is dropped for want of an address while
    // the read goes on. The cut buffer has a whole header, but it announces 48 bytes where 20 are
    // left.
    const Case cases[] = {
        {"message longer than the buffer", longMessage, NeighbourDumpPart::kError},
        {"message shorter than its header", tinyMessage, NeighbourDumpPart::kError},
        {"cut in the middle", Bytes(whole.begin(), whole.begin() + 20), NeighbourDumpPart::kError},
        {"attribute past its message", longAttribute, NeighbourDumpPart::kMore},
        {"empty", Bytes{}, NeighbourDumpPart::kMore},
    };
    for (const Case& c : cases) {
        std::vector<NeighbourEntry> entries;
        EXPECT_EQ(ReadNeighbourMessages(c.buffer.data(), c.buffer.size(), entries), c.part)
            << c.what;
        // Holds for the error cases too: nothing from a damaged message may reach the list.
        EXPECT_TRUE(entries.empty()) << c.what;
    }
}

}  // namespace
}  // namespace tarn
