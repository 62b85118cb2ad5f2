/*
 * Converts between QDateTime and DATAORA numbers (whole days from kEpoch plus the time of day as a
 * fraction) and formats them for DATAS and ORAS.
 */
#include "remote/wire/StocTable.h"

#include "core/Codec1250.h"
#include "core/Error.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cmath>
#include <cstring>

namespace corvalis::wire {

namespace {
const QDate kEpoch(1899, 12, 30);
} // namespace

double toDataOra(const QDateTime& when) {
    const QTime t = when.time();
    return double(kEpoch.daysTo(when.date())) + t.msecsSinceStartOfDay() / 86400000.0;
}

QDateTime fromDataOra(double dataOra) {
    // Infinite, NaN or out-of-bound numbers give an invalid QDateTime, which datas and oras turn
    // into empty text.
    if (!std::isfinite(dataOra) || std::fabs(dataOra) > 3e6)
        return {};
    const double day = std::floor(dataOra);
    // Rounded to whole seconds: the stored text has 8 decimals, finer than a second.
    qint64 secs = std::llround((dataOra - day) * 86400.0);
    QDate date = kEpoch.addDays(qint64(day));
    if (secs >= 86400) {
        date = date.addDays(1);
        secs -= 86400;
    }
    return QDateTime(date, QTime(0, 0).addSecs(int(secs)));
}

QString datas(double dataOra) {
    return fromDataOra(dataOra).toString(QStringLiteral("dd.MM.yyyy"));
}
QString oras(double dataOra) {
    return fromDataOra(dataOra).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace corvalis::wire
