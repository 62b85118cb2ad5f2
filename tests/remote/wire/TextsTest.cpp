/*
 * Tests the text forms of the wire layer. A serialised text is a tag and a length followed by the
 * characters. The identification payload is built from two such texts, and the stream announcement
 * carries a size and an info text. Round trips must give the text back and use up the whole
 * buffer, and broken payloads must be refused.
 */
#include "remote/wire/Texts.h"
#include "core/Error.h"
#include "remote/wire/Packet.h"

#include <gtest/gtest.h>

using namespace corvalis::wire;

TEST(SerialisedText, Forms) {
    struct Case {
        QString text;
        QByteArray head; // hex of the first bytes
        qsizetype total;
    };
    // By the totals, up to 255 ASCII characters take a 2-byte head and 256 take a 5-byte one. The
    // non-ASCII text takes a 5-byte head under another tag and is counted in bytes: its four
    // letters take 5.
    const Case cases[] = {
        {QStringLiteral("abc"), "0603616263", 5},
        {QString(), "0600", 2},
        {QString(255, u'a'), "06ff", 257},
        {QString(256, u'a'), "0c00010000", 261},
        {QStringLiteral("Iaşi"), "14050000004961c59f69", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(10).toStdString());
        QByteArray out;
        appendSerialisedText(out, c.text);
        EXPECT_EQ(out.size(), c.total);
        // Only the leading bytes are compared, and the expected hex is cut to the output's length.
        EXPECT_EQ(out.left(c.head.size() / 2).toHex(), c.head.left(out.size() * 2));
        qsizetype pos = 0;
        auto back = readSerialisedText(out, pos);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c.text);
        // The reader moves pos past exactly the bytes it used.
        EXPECT_EQ(pos, out.size());
    }
}

TEST(SerialisedText, IdentificationBytes) {
    // The user name comes first and the room second, each in the short form checked above.
    EXPECT_EQ(encodeIdentification(QStringLiteral("abc"), QStringLiteral("x")).toHex(' '),
              QByteArray("06 03 61 62 63 06 01 78"));
    auto id = decodeIdentification(QByteArray::fromHex("0603616263060178"));
    ASSERT_TRUE(id);
    EXPECT_EQ(id->userName, QStringLiteral("abc"));
    EXPECT_EQ(id->room, QStringLiteral("x"));
}

TEST(SerialisedText, BrokenPayloadsAreRefused) {
    // Besides malformed texts, an identification is refused when its second text is missing or
    // when a byte follows it.
    const char* cases[] = {
        "",                   // nothing
        "0603616263",         // one text only
        "06036162",           // length past the end
        "0703616263060178",   // unknown tag
        "12ffffff7f61",       // huge 4-byte length
        "12ffffffff61060178", // negative length
        "0602c3a9060178",     // tag 6 with non-ASCII bytes
        "1402000000ff fe060178",
        "0603616263060178ff", // trailing byte
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(decodeIdentification(QByteArray::fromHex(c)));
    }
}

TEST(StreamAnnounce, EmptyInfoIsTwelveBytePacket) {
    // An empty info leaves a 4-byte payload after the 8-byte header.
    EXPECT_EQ(encodePacket(AnnounceStream, encodeStreamAnnounce(100, {})).size(), 12);
    auto a = decodeStreamAnnounce(encodeStreamAnnounce(70000, QStringLiteral("\"trimit\"")));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size, 70000);
    EXPECT_EQ(a->info, QStringLiteral("\"trimit\""));
    EXPECT_FALSE(decodeStreamAnnounce(QByteArray("abc")));
    // Encoding throws for a character the announcement cannot carry, rather than sending it.
    EXPECT_THROW(encodeStreamAnnounce(1, QStringLiteral("\u4e2d")), corvalis::Error);
}
