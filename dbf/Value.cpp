// Field values and their conversions.
#include "dbf/Value.h"

#include <cmath>
#include <limits>

namespace corvalis::engine {

Value Value::ofAmount(Amount a) {
    Value v;
    v.kind = Number;
    v.amount = a;
    // The double is derived from the raw amount, so both views of the number agree.
    v.number = double(a.raw()) / double(Amount::kScale);
    return v;
}

Value Value::ofDouble(double d) {
    // NaN and infinities become null instead of a number.
    if (!std::isfinite(d))
        return null();
    Value v;
    v.kind = Number;
    v.number = d;
    // Rounded to the nearest raw unit. The 9.2e18 bound stays under the int64 limit, so llround
    // cannot overflow.
    const double scaled = d * double(Amount::kScale);
    // Beyond the amount's range the amount saturates; the double keeps the value.
    v.amount = std::fabs(scaled) < 9.2e18
                   ? Amount::fromRaw(std::llround(scaled))
                   : Amount::fromRaw(scaled < 0 ? -std::numeric_limits<int64_t>::max()
                                                : std::numeric_limits<int64_t>::max());
    return v;
}

Value Value::ofText(const QString& t) {
    Value v;
    v.kind = Text;
    v.text = t;
    return v;
}

Value Value::ofDate(const QDate& d) {
    Value v;
    // An invalid date gives a Null kind, although the date itself is still stored.
    v.kind = d.isValid() ? Date : Null;
    v.date = d;
    return v;
}

Value Value::ofLogical(bool b) {
    Value v;
    v.kind = Logical;
    v.logical = b;
    return v;
}

qint64 Value::toInteger() const {
    switch (kind) {
    case Number:
        return amount.wholePart();
    case Text: {
        // Trims the text first; text that does not parse reads as 0, as do dates and nulls.
        auto a = Amount::parse(text.trimmed());
        return a ? a->wholePart() : 0;
    }
    case Logical:
        return logical ? 1 : 0;
    default:
        return 0;
    }
}

Amount Value::toAmount() const {
    switch (kind) {
    case Number:
        return amount;
    case Text:
        // Falls back to a default Amount when the text does not parse.
        return Amount::parseOr(text, Amount());
    case Logical:
        return Amount::fromInt(logical ? 1 : 0);
    default:
        return Amount();
    }
}

double Value::toDouble() const {
    switch (kind) {
    case Number:
        return number;
    case Text:
        return text.trimmed().toDouble();
    case Logical:
        return logical ? 1 : 0;
    default:
        return 0;
    }
}

QString Value::toText() const {
    switch (kind) {
    case Number:
        // The two views differ when the double holds more precision than the amount, as values
        // from ofDouble or from parsed literals can. The double is then printed with up to 15
        // significant digits.
        if (double(amount.raw()) / double(Amount::kScale) != number && std::isfinite(number))
            return QString::number(number, 'g', 15);
        return amount.toShortestString();
    case Text:
        return text;
    case Date:
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    case Logical:
        return logical ? QStringLiteral("T") : QStringLiteral("F");
    default:
        return {};
    }
}

QVariant Value::toVariant() const {
    switch (kind) {
    case Number:
        // Whole amounts become integer variants, and any others become doubles.
        if (amount.raw() % Amount::kScale == 0)
            return QVariant(qlonglong(amount.wholePart()));
        return QVariant(number);
    case Text:
        return QVariant(text);
    case Date:
        return QVariant(date);
    case Logical:
        return QVariant(logical);
    default:
        return {};
    }
}

} // namespace corvalis::engine
