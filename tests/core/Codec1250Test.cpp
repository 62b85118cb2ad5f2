/*
 * Checks the cp1250 codec one character at a time and over whole strings. Each listed Romanian
 * letter must encode to its byte and decode back. Comma-below letters are stored as their cedilla
 * forms. Characters outside the code page are refused with an Error. Each defined byte must agree
 * with the platform's converter, and a decode then encode must give back all 256 bytes.
 */
#include "core/Codec1250.h"
#include "core/Error.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace corvalis;

TEST(Codec1250, RomanianLettersBothWays) {
    struct Case {
        char16_t letter;
        unsigned char byte;
    };
    const Case cases[] = {
        {u'Ă', 0xC3}, {u'ă', 0xE3}, {u'Â', 0xC2}, {u'â', 0xE2}, {u'Î', 0xCE},
        {u'î', 0xEE}, {u'Ş', 0xAA}, {u'ş', 0xBA}, {u'Ţ', 0xDE}, {u'ţ', 0xFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        auto b = cp1250::encodeChar(QChar(c.letter));
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(*b, c.byte);
        EXPECT_EQ(cp1250::decodeByte(c.byte), QChar(c.letter));
    }
}

TEST(Codec1250, CommaBelowStoredAsCedilla) {
    EXPECT_EQ(cp1250::encode(QStringLiteral("ȘșȚț")), QByteArray("\xAA\xBA\xDE\xFE"));
    // Because comma-below letters encode to the cedilla bytes, the round trip returns the cedilla
    // spelling, not the text that went in.
    EXPECT_EQ(cp1250::decode(cp1250::encode(QStringLiteral("Școală"))), QStringLiteral("Şcoală"));
}

TEST(Codec1250, UnmappableCharacterIsRefused) {
    for (QString text :
         {QStringLiteral("preț €ok"), QStringLiteral("日本"), QStringLiteral("x😀")}) {
        SCOPED_TRACE(text.toStdString());
        // For this string only the absence of an exception is checked; continue skips the refusal
        // checks below.
        if (text.contains(u'€')) { // € exists in Windows-1250
            EXPECT_NO_THROW(cp1250::encode(text));
            continue;
        }
        // canEncode and encode must agree: canEncode says no, then encode has to throw an Error
        // carrying the expected message.
        EXPECT_FALSE(cp1250::canEncode(text));
        try {
            cp1250::encode(text);
            FAIL() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("nu poate fi salvat")));
        }
    }
}

// Our table agrees with the platform's own converter on every defined byte.
TEST(Codec1250, AgreesWithSystemConverter) {
    QStringDecoder dec("windows-1250");
    if (!dec.isValid())
        GTEST_SKIP() << "no system converter for windows-1250";
    for (int b = 0; b < 256; ++b) {
        if (b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98)
            continue; // undefined in the code page
        QByteArray one(1, char(b));
        QString sys = dec.decode(one);
        SCOPED_TRACE(b);
        EXPECT_EQ(cp1250::decode(one), sys);
        // tryEncode reports a refusal as an empty optional instead of throwing, so an unmappable
        // decoded character shows up as the ASSERT failure.
        auto back = cp1250::tryEncode(sys);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, one);
    }
}

TEST(Codec1250, EveryByteSurvivesRoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // The undefined bytes are in this run too, so decode must turn them into characters that
    // encode maps back to the very same byte.
    EXPECT_EQ(cp1250::encode(cp1250::decode(all)), all);
}
