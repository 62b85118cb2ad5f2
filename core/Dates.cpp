#include "core/Dates.h"

#include <QRegularExpression>

namespace corvalis {

QDate parseDotDate(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

int64_t dayNumber(const QDate& date) {
    return QDate(1899, 12, 30).daysTo(date);
}

} // namespace corvalis
