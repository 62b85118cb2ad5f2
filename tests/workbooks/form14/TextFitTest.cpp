#include "workbooks/form14/TextFit.h"

#include <gtest/gtest.h>

using namespace corvalis::form14;

TEST(TextFit, LineHeightsMatchTheSpreadsheetRows) {
    // One line of Arial 10 is the spreadsheet's standard 12.75 points, Arial 12 is 15.
    EXPECT_DOUBLE_EQ(AutofitHeight(QStringLiteral("Scoala"), {}, 52.71), 12.75);
    EXPECT_DOUBLE_EQ(
        AutofitHeight(QStringLiteral("Scoala"), {QStringLiteral("Arial"), 12, true}, 52.71), 15);
    EXPECT_DOUBLE_EQ(AutofitHeight(QString(), {}, 52.71), 12.75);
}

TEST(TextFit, WrapsByWordsAndBreaksLongWords) {
    const FontSpec arial;
    // Column A holds about 60 average characters of Arial 10.
    EXPECT_EQ(WrappedLineCount(QString(40, u'n'), arial, 52.71), 1);
    EXPECT_EQ(WrappedLineCount(QString(80, u'n'), arial, 52.71), 2);
    EXPECT_EQ(WrappedLineCount(QStringLiteral("unu\ndoi"), arial, 52.71), 2);
    const QString words = QStringLiteral("Modernizare drum comunal ").repeated(20).left(508);
    const int lines = WrappedLineCount(words, arial, 52.71);
    EXPECT_GE(lines, 8);
    EXPECT_LE(lines, 10);
    EXPECT_DOUBLE_EQ(AutofitHeight(words, arial, 52.71), lines * 12.75);
    // Bold is wider; a narrower column needs more lines.
    EXPECT_GE(WrappedLineCount(words, {QStringLiteral("Arial"), 10, true}, 52.71), lines);
    EXPECT_GT(WrappedLineCount(words, arial, 20), lines);
    // The same text always gives the same height.
    EXPECT_EQ(AutofitHeight(words, arial, 52.71), AutofitHeight(words, arial, 52.71));
    EXPECT_LE(AutofitHeight(QString(20000, u'W'), arial, 52.71), 409.5);
}
