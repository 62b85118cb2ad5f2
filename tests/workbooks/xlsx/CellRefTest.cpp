/*
 * Checks the A1-notation helpers: converting between column letters and numbers up to XFD, parsing
 * cells at the grid's limits, and normalising ranges. It also checks row shifting on insert, which
 * moves only references to sheet "14" outside string literals, and translation, which moves only
 * the parts without a $.
 */
#include "workbooks/xlsx/CellRef.h"

#include <gtest/gtest.h>

using namespace corvalis::xlsx;

TEST(CellRef, ColumnsAndCells) {
    const struct {
        int col;
        const char* letters;
    } cases[] = {{1, "A"},    {9, "I"},     {26, "Z"},     {27, "AA"},
                 {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(columnLetters(c.col), c.letters);
        EXPECT_EQ(columnNumber(c.letters), c.col);
    }
    // XFE is one column past the last, and "A1" is not made only of letters, so both give 0.
    EXPECT_EQ(columnNumber("XFE"), 0);
    EXPECT_EQ(columnNumber("A1"), 0);
    ASSERT_TRUE(parseCell("$C$17"));
    EXPECT_EQ(parseCell("$C$17")->row, 17);
    EXPECT_EQ(parseCell("C17")->col, 3);
    for (const char* bad : {"", "17", "C", "C0", "C1048577", "C17x", "1C"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseCell(bad));
    }
    // parseRange puts the top-left corner first, and a single cell stays a single name.
    EXPECT_EQ(rangeName(*parseRange("I15:E12")), "E12:I15");
    EXPECT_EQ(rangeName(*parseRange("B3")), "B3");
}

TEST(CellRef, ShiftRowsOnInsert) {
    const struct {
        const char* in;
        int at, count;
        const char* out;
    } cases[] = {
        {"SUM(D17:I17)", 17, 2, "SUM(D19:I19)"},
        {"SUM(D16:I16)", 17, 2, "SUM(D16:I16)"},
        {"SUM(D10:D20)", 15, 4, "SUM(D10:D24)"}, // a range across the point grows
        {"'14'!$A$1:$I$531", 153, 4, "'14'!$A$1:$I$535"},
        {"'14'!$11:$16", 153, 4, "'14'!$11:$16"},
        {"'14'!$11:$16", 12, 2, "'14'!$11:$18"},
        {"Other!A20+A20", 10, 1, "Other!A20+A21"}, // another sheet stays
        {"\"A20\"&A20", 10, 1, "\"A20\"&A21"},     // string literals stay
        {"LOG10(A20)*2", 10, 1, "LOG10(A21)*2"},   // function names are not cells
        {"'It''s'!B5+B5", 1, 3, "'It''s'!B5+B8"},
    };
    // References at or after row `at` move down by `count`. Ranges spanning `at` grow, for example
    // D10:D20 with 4 rows inserted at 15 becomes D10:D24.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(shiftRows(c.in, c.at, c.count, "14"), c.out);
    }
}

TEST(CellRef, TranslateMovesRelativeParts) {
    EXPECT_EQ(translateFormula("SUM(D17:I17)", 2, 0), "SUM(D19:I19)");
    // Only the parts without a $ move: with rows +2 and columns +1, D$17 becomes E$17 and $D17
    // becomes $D19.
    EXPECT_EQ(translateFormula("$D$17+D17+D$17+$D17", 2, 1), "$D$17+E19+E$17+$D19");
    EXPECT_EQ(translateFormula("A1-1", -5, -5), "A1-1"); // clamped at the grid's edge
}
