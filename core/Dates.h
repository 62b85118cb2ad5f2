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

// Reads a date as a clerk types or pastes it: day, month and a four-digit
// year, separated by dots ("15.10.2026", "1.2.2026"; "/" and "-" are read as
// dots), or eight digits without separators ("15102026"); blanks around it
// are ignored. A year outside 1900 to 2100 or a day the month does not have
// gives an invalid QDate.
QDate parseTypedDate(const QString& text);

// Number of whole days from 30 December 1899 to `date` (the daily pack stamp).
int64_t dayNumber(const QDate& date);

} // namespace corvalis
