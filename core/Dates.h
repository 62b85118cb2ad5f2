// Date texts and day numbers shared by the settings, the table engine and the
// start-up sequence.
#pragma once

#include <QDate>
#include <QString>

#include <cstdint>

namespace corvalis {

// Reads a day.month.year date ("dd.mm.yyyy", one- or two-digit day and month);
// an invalid QDate when it is not one.
QDate parseDotDate(const QString& text);

// Number of whole days from 30 December 1899 to `date` (the daily pack stamp).
int64_t dayNumber(const QDate& date);

} // namespace corvalis
