/*
 * Tests the amount parser and the helpers behind the position form: headings built from a budget
 * year, the two-row totals line and name cleaning. Each test feeds literal input and compares the
 * exact text produced.
 */
#include "register/ui/AmountInput.h"
#include "register/ui/PositionForm.h"

#include <gtest/gtest.h>

using namespace corvalis;

// A comma or a point can be the decimal mark, and blanks, a plus sign or an exponent are allowed.
// The value must end with at most two decimals and be no more than 999999999999.99. For example,
// 15E-1 is 1.5 and shows as 1.50.
TEST(ParseAmount, AcceptsAndRefuses) {
    struct Case {
        const char* text;
        bool valid;
        const char* shown; // formatted "0.00" when valid
    };
    const Case cases[] = {
        {"", true, "0.00"},
        {"   ", true, "0.00"},
        {" 7 ", true, "7.00"},
        {"12,5", true, "12.50"},
        {"12.5", true, "12.50"},
        {"0,05", true, "0.05"},
        {"999999999999.99", true, "999999999999.99"},
        {"1.5E2", false, ""}, // three characters after the point
        {"15E-1", true, "1.50"},
        {"+3", true, "3.00"},
        {"1,234.50", false, ""},
        {"1.234", false, ""},
        {"1 234", false, ""},
        {"0,005", false, ""},
        {"-1", false, ""},
        {"999999999999.991", false, ""},
        {"1000000000000", false, ""},
        {"5E-3", false, ""}, // an exponent cannot bring a third decimal in
        {"1E-9", false, ""}, // nor one too small to show
        {"12E-2", true, "0.12"},
        {"abc", false, ""},
        {"1,2,3", false, ""},
        {".", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Seeded with 42 so that a refused parse can be shown to have written nothing.
        Amount a = Amount::fromInt(42);
        const bool ok = ParseAmount(QString::fromUtf8(c.text), a);
        EXPECT_EQ(ok, c.valid);
        if (ok)
            EXPECT_EQ(a.formatPlain(), QString::fromUtf8(c.shown));
        else
            EXPECT_EQ(a, Amount::fromInt(42)) << "left unchanged";
    }
}

// The third heading carries the year and the next three count on from it: 2026 gives 2027, 2028
// and 2029.
TEST(PositionForm, HeadingsFollowTheYear) {
    EXPECT_EQ(AmountHeadings(2026), (QStringList{"Credit", "Efectuat", "Buget 2026", "2027", "2028",
                                                 "2029", "Ulterior"}));
    EXPECT_EQ(AmountHeadings(2100), (QStringList{"Credit", "Efectuat", "Buget 2100", "2101", "2102",
                                                 "2103", "Ulterior"}));
}

TEST(PositionForm, TotalsLine) {
    AmountTexts cells;
    cells[0][1] = "1234,5";
    cells[0][2] = "0.5";
    cells[1][0] = "1000000";
    // Row 0 sums 1234.5 + 0.5 = 1235.00, and row 1 holds only 1000000.
    EXPECT_EQ(TotalsText(cells), "Total I: 1,235.00     Total II: 1,000,000.00 mii lei");
    cells[1][5] = "0,005";
    // One refused cell anywhere replaces the whole line with the correction notice.
    EXPECT_EQ(TotalsText(cells), "Corectati suma introdusa.");
}

TEST(PositionForm, CleanName) {
    // Each carriage return and line feed becomes one space before the ends are trimmed, so text
    // made only of breaks and blanks comes out empty.
    EXPECT_EQ(CleanName("Drum\r\ncomunal"), "Drum  comunal");
    EXPECT_EQ(CleanName(" \r\n  \n"), "");
    EXPECT_EQ(CleanName("  Scoala  "), "Scoala");
}
