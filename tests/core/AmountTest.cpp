/*
 * Checks the fixed-point Amount type in both directions: text parsed into a raw integer, and raw
 * integers formatted back to text. The table shows four implied decimals ("12.5" gives 125000), so
 * the two-decimal formatters must round away the last two digits. The parse test runs accepted and
 * rejected inputs from one table. The format test pins single outputs, then checks that each UTF-8
 * formatter matches its QString twin over a spread of raw values, the int64 extremes included.
 */
#include "core/Amount.h"

#include <gtest/gtest.h>
#include <limits>

using namespace corvalis;

TEST(Amount, ParseTable) {
    struct Case {
        const char16_t* text;
        bool ok;
        int64_t raw;
    };
    // Rejected cases carry raw 0, which is never compared. Traced examples: "1.5e-2" is 0.015,
    // times 10000 gives 150; "-1.00005" is -10000.5 in raw units, rounded away from zero to
    // -10001.
    const Case cases[] = {
        {u"0", true, 0},
        {u"12.5", true, 125000},
        {u"-3", true, -30000},
        {u"+7.25", true, 72500},
        {u".5", true, 5000},
        {u"5.", true, 50000},
        {u"0.005", true, 50},
        {u"1.23456", true, 12346}, // rounded half away from zero at the fourth decimal
        {u"-1.00005", true, -10001},
        {u"1E3", true, 10000000},
        {u"1.5e-2", true, 150},
        {u"999999999999.99", true, 9999999999999900},
        {u"", false, 0},
        {u"-", false, 0},
        {u"1,5", false, 0},
        {u"1.2.3", false, 0},
        {u"12a", false, 0},
        {u"1e", false, 0},
        {u" 1", false, 0},
        {u"99999999999999999999", false, 0}, // does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        const auto a = Amount::parse(QString::fromUtf16(c.text));
        // ASSERT returns from the whole test on a mismatch, so an empty optional is never
        // dereferenced on the next lines.
        ASSERT_EQ(a.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(a->raw(), c.raw);
        }
    }
}

TEST(Amount, Formats) {
    EXPECT_EQ(Amount::fromRaw(12345000).formatGrouped(), QStringLiteral("1,234.50"));
    EXPECT_EQ(Amount::fromRaw(12345000).formatPlain(), QStringLiteral("1234.50"));
    EXPECT_EQ(Amount::fromRaw(9999999999999900).formatGrouped(),
              QStringLiteral("999,999,999,999.99"));
    EXPECT_EQ(Amount().formatGrouped(), QStringLiteral("0.00"));
    EXPECT_EQ(Amount::fromRaw(-5000).formatPlain(), QStringLiteral("-0.50"));
    // Raw -49 is -0.0049, which rounds to zero at two decimals and is printed with no minus sign.
    // Raw 150 is 0.015 and goes up to 0.02, while 149 is 0.0149 and stays 0.01.
    EXPECT_EQ(Amount::fromRaw(-49).formatPlain(), QStringLiteral("0.00"));
    EXPECT_EQ(Amount::fromRaw(150).formatPlain(), QStringLiteral("0.02")); // half away from zero
    EXPECT_EQ(Amount::fromRaw(149).formatPlain(), QStringLiteral("0.01"));
    EXPECT_EQ(Amount::fromRaw(10001).formatFourDecimals(), QStringLiteral("1.0001"));
    // The shortest form drops trailing zeros: 10001 keeps all four decimals, a whole number prints
    // with no point, and -5000 prints as -0.5.
    EXPECT_EQ(Amount::fromRaw(10001).toShortestString(), QStringLiteral("1.0001"));
    EXPECT_EQ(Amount::fromInt(2026).toShortestString(), QStringLiteral("2026"));
    EXPECT_EQ(Amount::fromRaw(-5000).toShortestString(), QStringLiteral("-0.5"));
    // The UTF-8 twins say the same for every kind of value.
    for (int64_t raw : {int64_t(0), int64_t(1), int64_t(-1), int64_t(10), int64_t(10000),
                        int64_t(-10000), int64_t(12345000), int64_t(10001), int64_t(-5000),
                        int64_t(149), int64_t(150), int64_t(-49), int64_t(-50), int64_t(-150),
                        int64_t(9999999999999900), int64_t(-9999999999999999), int64_t(100),
                        std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
        // For the two int64 extremes the test asks only that both paths agree, not for a
        // particular text.
        EXPECT_EQ(Amount::fromRaw(raw).toShortestUtf8(),
                  Amount::fromRaw(raw).toShortestString().toStdString())
            << raw;
        EXPECT_EQ(Amount::fromRaw(raw).formatPlainUtf8(),
                  Amount::fromRaw(raw).formatPlain().toStdString())
            << raw;
    }
}
