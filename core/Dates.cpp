/*
 * Reads date texts with regular expressions and builds a QDate from the captures.
 */
#include "core/Dates.h"

#include <QRegularExpression>

namespace corvalis {

QDate parseDotDate(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    // QDate checks the day against the month, so 31.02.2026 matches the pattern yet gives an
    // invalid date.
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QDate parseTypedDate(const QString& text) {
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{4})$"));
    // Tried only after the separated form: 15102026 splits into day 15, month 10, year 2026.
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
    const QString t = text.trimmed();
    auto m = separated.match(t);
    if (!m.hasMatch())
        m = digits.match(t);
    if (!m.hasMatch())
        return {};
    const int year = m.captured(3).toInt();
    if (year < 1900 || year > 2100)
        return {};
    return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
}

int64_t dayNumber(const QDate& date) {
    // 30 December 1899 gives 0, the next day 1.
    return QDate(1899, 12, 30).daysTo(date);
}

} // namespace corvalis
