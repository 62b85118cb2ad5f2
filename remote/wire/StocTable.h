// "Stoc.dbf", the list of an account's remote copies, as a dBase III table
// (language driver 0xC8, Windows-1250) with the columns
//   IDSTOC  N(10,0)   the copy's id
//   DATAORA N(18,8)   days since 30.12.1899, the fraction is the time of day
//   OBS     C(120)    the remark of the upload
// The service writes it; the client reads it and marks rows deleted. Reading is
// bounded and checked: a header whose sizes disagree with the file is refused.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>

namespace corvalis::wire {

struct StocRow {
    int64_t id = 0;
    double dataOra = 0; // days since 30.12.1899
    QString obs;
};

// DATAORA of a local date and time, and back.
double toDataOra(const QDateTime& when);
QDateTime fromDataOra(double dataOra);
// The calculated columns DATAS ("dd.MM.yyyy") and ORAS ("HH:mm:ss").
QString datas(double dataOra);
QString oras(double dataOra);

// Writes the table through a temporary file in the same folder. Raises
// corvalis::Error on failure or on a remark that has no Windows-1250 form.
void writeStocTable(const QString& path, const QList<StocRow>& rows);

// The rows that are not marked deleted, in file order. Raises corvalis::Error
// when the file is not a valid table with these columns.
QList<StocRow> readStocTable(const QString& path);

// Marks the rows with IDSTOC = id as deleted; returns how many. Raises
// corvalis::Error like readStocTable.
int deleteStocRows(const QString& path, int64_t id);

} // namespace corvalis::wire
