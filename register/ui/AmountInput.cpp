#include "register/ui/AmountInput.h"

#include "register/model/PositionRules.h"

namespace corvalis {
namespace {

// Whether the decimal number in `text` (already checked by Amount::parse: sign,
// digits, one point, optional exponent) has a non-zero digit past the second
// decimal once the exponent is applied. Amount::parse rounds past the fourth
// decimal, so "1E-9" would otherwise slip through as 0.
bool hasMoreThanTwoDecimals(const QString& text) {
    qsizetype ePos = text.indexOf(u'e', 0, Qt::CaseInsensitive);
    QString mantissa = ePos < 0 ? text : text.left(ePos);
    long exponent = 0;
    if (ePos >= 0) {
        bool ok = false;
        exponent = text.mid(ePos + 1).toLong(&ok);
        if (!ok) // an exponent too long to read: only an absurd value has one
            return true;
    }
    if (mantissa.startsWith(u'+') || mantissa.startsWith(u'-'))
        mantissa.remove(0, 1);
    qsizetype point = mantissa.indexOf(u'.');
    QString digits = mantissa;
    if (point >= 0)
        digits.remove(point, 1);
    else
        point = mantissa.size();
    // Digit i (0-based) stands at decimal place i - point - exponent + 1 after
    // the point when that is positive.
    for (qsizetype i = 0; i < digits.size(); ++i) {
        long place = long(i) - long(point) - exponent + 1;
        if (place > 2 && digits[i] != u'0')
            return true;
    }
    return false;
}

} // namespace

bool ParseAmount(const QString& input, Amount& amount) {
    QString text = input.trimmed();
    if (text.isEmpty()) {
        amount = Amount();
        return true;
    }
    if (text.contains(u'.') && text.contains(u','))
        return false;
    text.replace(u',', u'.');
    qsizetype point = text.indexOf(u'.');
    if (point >= 0 && text.size() - point - 1 > 2)
        return false;
    std::optional<Amount> value = Amount::parse(text);
    if (!value)
        return false;
    // An exponent can move digits past the second decimal ("5E-3"); such a
    // value is not a valid amount even though the text passed the point rule.
    if (hasMoreThanTwoDecimals(text))
        return false;
    if (!rules::AmountInRange(*value))
        return false;
    amount = *value;
    return true;
}

} // namespace corvalis
