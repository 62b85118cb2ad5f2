/*
 * Implements the position rules: the checks on a whole position, the split of a name over its two
 * stored halves and the join back, and the message texts. The texts format the limit constants in,
 * so they follow any change of a limit. CheckPosition reports the first broken rule, and
 * RequireValid turns it into an Error.
 */
#include "register/model/PositionRules.h"

#include "core/Error.h"
#include "register/model/Classification.h"

namespace corvalis::rules {

bool NameFits(const QString& name) {
    return !name.trimmed().isEmpty() && name.size() <= kMaxNameLength;
}

// A 300-character name gives the first 254 characters, the next 46 and length 300. A 10-character
// name gives an empty second half. The length is capped at 508.
NameParts SplitName(const QString& name) {
    return {name.left(kNamePartLength), name.mid(kNamePartLength, kNamePartLength),
            int(std::min<qsizetype>(name.size(), kMaxNameLength))};
}

QString JoinName(const QString& first, const QString& second, qint64 length) {
    QString name = first;
    // With a length of 254 or less the second half is ignored. A first half that comes back with
    // 253 characters is padded to 254 before the second half goes on. The cut to length then drops
    // padding past the real name, and a negative length gives an empty name.
    if (length > kNamePartLength) {
        if (name.size() < kNamePartLength)
            name = name.leftJustified(kNamePartLength, u' ');
        name += second;
    }
    return name.left(qsizetype(std::clamp<qint64>(length, 0, kMaxNameLength)));
}

std::optional<Problem> CheckPosition(const TInvestitie& p) {
    if (p.GRUP < 1 || p.GRUP > kClassificationCount)
        return Problem{Problem::Classification, texts::chooseGroup()};
    if (!IsBudgetYear(p.ANUL))
        return Problem{Problem::Year, texts::yearRange()};
    if (!NameFits(p.NUME))
        return Problem{Problem::Name, texts::nameLength()};
    if (p.TIP != u"P" && p.TIP != u"S")
        return Problem{Problem::Type, texts::positionType()};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c) {
            if (!AmountInRange(p.V[r][c]))
                return Problem{Problem::Amount, texts::amountRange(), r, c};
            if (!AmountHasTwoDecimals(p.V[r][c]))
                return Problem{Problem::Amount, texts::amountDecimals(), r, c};
        }
    return std::nullopt;
}

void RequireValid(const TInvestitie& position) {
    if (const std::optional<Problem> problem = CheckPosition(position))
        throw Error(problem->message);
}

namespace texts {

QString yearRange() {
    return QStringLiteral("Anul trebuie sa fie intre %1 si %2.").arg(kFirstYear).arg(kLastYear);
}
QString yearNotice() {
    return QStringLiteral("Introduceti un an intre %1 si %2!").arg(kFirstYear).arg(kLastYear);
}
QString nextYearLimit() {
    return QStringLiteral("Anul urmator depaseste limita %1.").arg(kLastYear);
}
QString nameLength() {
    return QStringLiteral("Denumirea trebuie sa aiba intre 1 si %1 caractere.").arg(kMaxNameLength);
}
QString nameTooLong() {
    return QStringLiteral("Denumirea poate avea cel mult %1 caractere!").arg(kMaxNameLength);
}
QString nameAtRow(int row) {
    return QStringLiteral("Denumire lipsa sau mai lunga de %1 caractere la randul %2.")
        .arg(kMaxNameLength)
        .arg(row);
}
QString amountRange() {
    return QStringLiteral("Sumele trebuie sa fie intre 0 si %1 mii lei.")
        .arg(Amount::fromRaw(kMaxAmountRaw).formatPlain());
}
QString amountDecimals() {
    return QStringLiteral("Sumele pot avea cel mult 2 zecimale.");
}
QString chooseGroup() {
    return QStringLiteral("Selectati incadrarea in model.");
}
QString positionType() {
    return QStringLiteral("Tip de pozitie incorect.");
}

} // namespace texts
} // namespace corvalis::rules
