// The position's rules, asked by the store, the editor, the import and the
// windows alike.
#include "register/model/PositionRules.h"
#include "core/Error.h"

#include <functional>
#include <gtest/gtest.h>

using namespace corvalis;

namespace {

// The result of Amount::parse is dereferenced without a check, so every text passed here must be
// one it accepts.
Amount parsed(const char* text) {
    return *Amount::parse(QString::fromUtf8(text));
}

TInvestitie valid() {
    TInvestitie p;
    p.ANUL = 2026;
    p.GRUP = 14;
    p.NUME = QStringLiteral("Drum comunal");
    return p;
}

} // namespace

TEST(PositionRules, StorableAmounts) {
    // fromRaw keeps four decimal places (1234500 is 123.45 elsewhere in these tests), so
    // 9999999999999900 is 999999999999.99, the largest storable amount.
    EXPECT_TRUE(rules::IsStorableAmount(Amount::fromRaw(9999999999999900)));
    EXPECT_TRUE(rules::IsStorableAmount(parsed("0.05")));
    EXPECT_TRUE(rules::IsStorableAmount(Amount()));
    // Three decimals make this value one thousandth above the maximum. It is refused both for its
    // size and for its precision.
    EXPECT_FALSE(rules::IsStorableAmount(parsed("999999999999.991")));
    EXPECT_FALSE(rules::IsStorableAmount(parsed("1000000000000")));
    EXPECT_FALSE(rules::IsStorableAmount(parsed("-0.01")));
    // 0.005 lies within range but has three decimals, and a storable amount may have at most two.
    EXPECT_FALSE(rules::IsStorableAmount(parsed("0.005")));
}

TEST(PositionRules, BudgetYearsAndTheirTexts) {
    EXPECT_FALSE(rules::IsBudgetYear(1999));
    EXPECT_TRUE(rules::IsBudgetYear(2000));
    EXPECT_TRUE(rules::IsBudgetYear(2100));
    EXPECT_FALSE(rules::IsBudgetYear(2101));
    EXPECT_FALSE(rules::IsBudgetYear(4294969322)); // 2026 + 2^32 does not wrap
    EXPECT_EQ(rules::texts::yearRange(), "Anul trebuie sa fie intre 2000 si 2100.");
    EXPECT_EQ(rules::texts::yearNotice(), "Introduceti un an intre 2000 si 2100!");
    EXPECT_EQ(rules::texts::nextYearLimit(), "Anul urmator depaseste limita 2100.");
    EXPECT_EQ(rules::texts::amountRange(),
              "Sumele trebuie sa fie intre 0 si 999999999999.99 mii lei.");
    EXPECT_EQ(rules::texts::nameTooLong(), "Denumirea poate avea cel mult 508 caractere!");
    EXPECT_EQ(rules::texts::nameAtRow(17),
              "Denumire lipsa sau mai lunga de 508 caractere la randul 17.");
}

// Each name is split and joined again. The cases are a short name, exactly one full first half of
// 254, a blank falling on the 254th character, and the 508-character maximum that fills both
// halves.
TEST(PositionRules, NameSplitsAndJoinsOverTheTwoColumns) {
    const QString names[] = {QStringLiteral("abc"), QString(254, u'x'),
                             QString(253, u'x') + u' ' + QStringLiteral("yz"), QString(508, u'q')};
    for (const QString& name : names) {
        const rules::NameParts parts = rules::SplitName(name);
        // The split records the full length so that the join can restore blanks that the engine
        // trims.
        EXPECT_EQ(parts.length, name.size());
        // The engine drops the trailing blanks of a CHAR column.
        QString first = parts.first;
        while (first.endsWith(u' '))
            first.chop(1);
        // The trimmed first half must still give back the original name, the blank at 254
        // included.
        EXPECT_EQ(rules::JoinName(first, parts.second, parts.length), name);
    }
    const QString first = QString(253, u'x'); // the blank at 254 was dropped by the engine
    // The join pads the 253-character first half back to 254 with a blank before adding "yz": 253
    // + 1 + 2 = 256 characters.
    EXPECT_EQ(rules::JoinName(first, QStringLiteral("yz"), 256), first + " yz");
    EXPECT_EQ(rules::JoinName(QStringLiteral("abc"), {}, 3), "abc");
    // A stored length shorter than the text cuts the text down to that many characters.
    EXPECT_EQ(rules::JoinName(QStringLiteral("abcdef"), {}, 4), "abcd");
    // A negative length gives an empty name instead of an error.
    EXPECT_EQ(rules::JoinName(QStringLiteral("abc"), {}, -3), "");
}

// Each case changes one field of an otherwise valid position. CheckPosition must name that field,
// with row and column -1 for any field that is not an amount, and the V indices of the amount at
// fault.
TEST(PositionRules, CheckPositionNamesTheFirstProblem) {
    struct Case {
        const char* what;
        std::function<void(TInvestitie&)> change;
        rules::Problem::Field field;
        int row, column;
    };
    const Case cases[] = {
        {"group", [](TInvestitie& p) { p.GRUP = 31; }, rules::Problem::Classification, -1, -1},
        {"year", [](TInvestitie& p) { p.ANUL = 2101; }, rules::Problem::Year, -1, -1},
        {"blank name", [](TInvestitie& p) { p.NUME = QStringLiteral("  "); }, rules::Problem::Name,
         -1, -1},
        {"long name", [](TInvestitie& p) { p.NUME = QString(509, u'a'); }, rules::Problem::Name, -1,
         -1},
        {"type", [](TInvestitie& p) { p.TIP = QStringLiteral("X"); }, rules::Problem::Type, -1, -1},
        {"decimals", [](TInvestitie& p) { p.V[1][4] = parsed("0.001"); }, rules::Problem::Amount, 1,
         4},
        {"range", [](TInvestitie& p) { p.V[0][2] = parsed("-1"); }, rules::Problem::Amount, 0, 2},
    };
    // The unchanged valid() position must report no problem, so every problem found below comes
    // from its case's change.
    EXPECT_FALSE(rules::CheckPosition(valid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TInvestitie p = valid();
        c.change(p);
        const auto problem = rules::CheckPosition(p);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->field, c.field);
        EXPECT_EQ(problem->row, c.row);
        EXPECT_EQ(problem->column, c.column);
        // RequireValid must throw for the same positions that CheckPosition finds at fault.
        EXPECT_THROW(rules::RequireValid(p), Error);
    }
}
