// The rules a position of the register obeys, in one place: the budget years,
// the amounts a position may hold, the name's length and how it is kept over
// the two name columns, and the texts that say which rule was broken. The
// store, the editor, the workbook import and the windows all ask here.
#pragma once

#include "core/Amount.h"
#include "register/model/Investitie.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace corvalis::rules {

// Budget years the register keeps.
inline constexpr int kFirstYear = 2000;
inline constexpr int kLastYear = 2100;
constexpr bool IsBudgetYear(qint64 year) {
    return year >= kFirstYear && year <= kLastYear;
}

// Ids of positions: 1 up to what the IDINV column (10 digits) holds.
inline constexpr qint64 kMaxPositionId = 9999999999;

// Amounts are thousand lei, 0 to 999999999999.99, with at most two decimals.
inline constexpr int64_t kMaxAmountRaw = 9999999999999900;
constexpr bool AmountInRange(Amount a) {
    return a.raw() >= 0 && a.raw() <= kMaxAmountRaw;
}
constexpr bool AmountHasTwoDecimals(Amount a) {
    return a.raw() % 100 == 0;
}
constexpr bool IsStorableAmount(Amount a) {
    return AmountInRange(a) && AmountHasTwoDecimals(a);
}

// A name holds 1 to 508 characters, kept as two CHAR(254) halves (NUME1,
// NUME2) and its length (NUMELEN).
inline constexpr int kNamePartLength = 254;
inline constexpr int kMaxNameLength = 2 * kNamePartLength;
bool NameFits(const QString& name); // not blank, at most kMaxNameLength

struct NameParts {
    QString first;  // NUME1
    QString second; // NUME2
    int length = 0; // NUMELEN
};
NameParts SplitName(const QString& name);
// The name put back together from its stored halves and its length. The
// engine drops a CHAR column's trailing blanks, so a first half that ended in
// a blank is padded back before the second is added.
QString JoinName(const QString& first, const QString& second, qint64 length);

// The first rule a whole position breaks: which field, for an amount its
// credit row and column, and the text to show.
struct Problem {
    enum Field { Classification, Year, Name, Type, Amount };
    Field field = Classification;
    QString message;
    int row = -1;
    int column = -1;
};
std::optional<Problem> CheckPosition(const TInvestitie& position);
// The same, raising Error with the problem's text.
void RequireValid(const TInvestitie& position);

// The texts of these rules.
namespace texts {
QString yearRange();        // "Anul trebuie sa fie intre 2000 si 2100."
QString yearNotice();       // "Introduceti un an intre 2000 si 2100!"
QString nextYearLimit();    // "Anul urmator depaseste limita 2100."
QString nameLength();       // "Denumirea trebuie sa aiba intre 1 si 508 caractere."
QString nameTooLong();      // "Denumirea poate avea cel mult 508 caractere!"
QString nameAtRow(int row); // "Denumire lipsa sau mai lunga de 508 caractere la randul N."
QString amountRange();      // "Sumele trebuie sa fie intre 0 si 999999999999.99 mii lei."
QString amountDecimals();   // "Sumele pot avea cel mult 2 zecimale."
QString chooseGroup();      // "Selectati incadrarea in model."
QString positionType();     // "Tip de pozitie incorect."
} // namespace texts

} // namespace corvalis::rules
