// The rows of "Stoc.dbf", the list of an account's remote copies, and the
// DATAORA date numbers. The table itself is written by the service and read by
// the client through the table engine with the columns
//   IDSTOC  DECIMAL(10,0)  the copy's id
//   DATAORA DECIMAL(16,8)  days since 30.12.1899, the fraction is the time of day
//   OBS     CHAR(120)      the remark of the upload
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

} // namespace corvalis::wire
