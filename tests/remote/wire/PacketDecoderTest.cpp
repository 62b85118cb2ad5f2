/*
 * Tests packet framing. Each packet has an 8-byte header, a 32-bit length counting the whole
 * packet followed by a 32-bit id, and then its payload. PacketDecoder accepts bytes split in any
 * way, hands out whole packets through next() and keeps the rest buffered. A length outside the
 * allowed range puts it into a failed state that ignores all later input. encodePacket and
 * putInt32 build the input.
 */
#include "remote/wire/Packet.h"

#include <gtest/gtest.h>
#include <vector>

using namespace corvalis::wire;

namespace {

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

// next() gives an empty optional once no whole packet is buffered.
std::vector<Packet> drain(PacketDecoder& d) {
    std::vector<Packet> out;
    while (auto p = d.next())
        out.push_back(*p);
    return out;
}

} // namespace

TEST(PacketDecoder, TableOfByteSequences) {
    struct Case {
        const char* bytes;
        std::vector<std::pair<int32_t, const char*>> packets; // id, payload hex
        qsizetype leftOver;
    };
    // leftOver is what stays buffered. A lone length field waits for the id. A header whose length
    // asks for one payload byte more than is given waits for that byte, which the next case
    // supplies. The 13-byte case ends one byte past its 12-byte packet, and that byte stays. Ids
    // with no name, such as 99, still come out.
    const Case cases[] = {
        {"0800000009000000", {{9, ""}}, 0},
        {"0c000000020000000000000000", {{2, "00000000"}}, 1},
        {"0a0000000800000068690800000009000000", {{8, "6869"}, {9, ""}}, 0},
        {"08000000", {}, 4},
        {"0900000013000000", {}, 8},
        {"0900000013000000ff", {{19, "ff"}}, 0},
        {"0800000063000000", {{99, ""}}, 0},
        {"", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        PacketDecoder d;
        d.feed(hex(c.bytes));
        auto got = drain(d);
        ASSERT_EQ(got.size(), c.packets.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, c.packets[i].first);
            EXPECT_EQ(got[i].payload, hex(c.packets[i].second));
        }
        EXPECT_EQ(d.buffered(), c.leftOver);
        EXPECT_FALSE(d.failed());
    }
}

TEST(PacketDecoder, SplitAtEveryOffsetGivesTheSamePackets) {
    QByteArray stream;
    stream += encodePacket(Ping);
    stream += encodePacket(MessageText, "salut");
    stream += encodePacket(StreamBlock, QByteArray(300, 'x'));
    stream += encodePacket(Pong);
    // Every cut is tried, from nothing to the whole stream, including cuts inside a header.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        PacketDecoder d;
        d.feed(stream.left(cut));
        auto got = drain(d);
        d.feed(stream.mid(cut));
        auto rest = drain(d);
        got.insert(got.end(), rest.begin(), rest.end());
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[0].id, Ping);
        EXPECT_EQ(got[1].payload, QByteArray("salut"));
        EXPECT_EQ(got[2].payload.size(), 300);
        EXPECT_EQ(got[3].id, Pong);
        EXPECT_EQ(d.buffered(), 0);
    }
}

// A stream block read whole is handed on without a copy; the bytes and what
// comes after them are the same either way.
TEST(PacketDecoder, PacketThatIsAllTheDecoderHoldsComesOutWhole) {
    QByteArray block(65535, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char(i % 253);
    PacketDecoder d;
    // Three rounds on one decoder: nothing may stay buffered after each whole block, so the next
    // block starts clean.
    for (int round = 0; round < 3; ++round) {
        d.feed(encodePacket(StreamBlock, block));
        auto got = drain(d);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].id, StreamBlock);
        EXPECT_EQ(got[0].payload, block);
        EXPECT_EQ(d.buffered(), 0);
    }
    const QByteArray two = encodePacket(Ping) + encodePacket(MessageText, "ok");
    // Five bytes end inside the first header, so the header must wait across feeds.
    d.feed(two.left(5));
    d.feed(two.mid(5));
    auto got = drain(d);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].payload, QByteArray("ok"));
}

TEST(PacketDecoder, ByteByByte) {
    QByteArray stream = encodePacket(MessageText, "abc") + encodePacket(Accepted);
    PacketDecoder d;
    std::vector<Packet> got;
    for (char c : stream) {
        // Uses the pointer-and-length form of feed, one byte at a time.
        d.feed(&c, 1);
        auto more = drain(d);
        got.insert(got.end(), more.begin(), more.end());
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload, QByteArray("abc"));
    EXPECT_EQ(got[1].id, Accepted);
}

TEST(PacketDecoder, HostileLengthsStopTheDecoder) {
    struct Case {
        const char* bytes;
        PacketDecoder::Status status;
        int64_t length;
    };
    // Lengths below the 8-byte header, negatives included, are too small, and 1<<27 and above are
    // too large; badLength reports the field as it was read.
    const Case cases[] = {
        {"0000000009000000", PacketDecoder::Status::LengthTooSmall, 0},
        {"0700000009000000", PacketDecoder::Status::LengthTooSmall, 7},
        {"ffffffff09000000", PacketDecoder::Status::LengthTooSmall, -1},
        {"0000008009000000", PacketDecoder::Status::LengthTooSmall, INT32_MIN},
        {"0000000809000000", PacketDecoder::Status::LengthTooLarge, 1LL << 27},
        {"ffffff7f09000000", PacketDecoder::Status::LengthTooLarge, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        PacketDecoder d;
        // The Ping before the bad header still comes out, but the Pong after it never does.
        d.feed(encodePacket(Ping) + hex(c.bytes) + encodePacket(Pong));
        auto first = d.next();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->id, Ping);
        EXPECT_FALSE(d.next());
        EXPECT_EQ(d.status(), c.status);
        EXPECT_EQ(d.badLength(), c.length);
        d.feed(encodePacket(Pong)); // nothing more is taken once broken
        EXPECT_FALSE(d.next());
        // A failed decoder drops what it held and everything it is fed afterwards.
        EXPECT_EQ(d.buffered(), 0);
    }
}

// A header announcing kMaxPacketLength is accepted and waits for its payload; since 1<<27 is
// refused above, the limit lies below that.
TEST(PacketDecoder, LargestAllowedPacketPasses) {
    PacketDecoder d;
    QByteArray header;
    putInt32(header, kMaxPacketLength);
    putInt32(header, StreamBlock);
    d.feed(header);
    EXPECT_FALSE(d.next());
    EXPECT_FALSE(d.failed());
}

TEST(PacketEncoder, LittleEndianHeader) {
    EXPECT_EQ(encodePacket(Ping).toHex(), QByteArray("0800000009000000"));
    EXPECT_EQ(encodePacket(MessageText, "hi").toHex(), QByteArray("0a000000080000006869"));
}
