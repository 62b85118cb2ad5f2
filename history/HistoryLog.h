// The history table Log.dbf in the data folder: one entry per start, exit and
// change of the register. Entries get their ids from the data settings counter
// "IDLOG"; every text goes in as a statement parameter.
#pragma once

#include "core/Clock.h"
#include "core/RunContext.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>

namespace corvalis::history {

struct LogEntry {
    qint64 IDLOG = 0;
    QDate DATAL;
    QString ORA;
    QString ACTIUNE;
    QString UTILIZATOR;
};

// Creates Log.dbf in the data folder when missing.
void EnsureLogTable(const RunContext& run);

// Keeps about the last 1000 entries (marks older ones deleted; the daily pack removes them).
void TrimLog(const RunContext& run);

// One entry with the action text, the operator name and the current date and time.
// The time comes from the program's clock (core/Clock.h) unless `clock` is given.
void AppendLogEntry(const RunContext& run, const QString& action, const Clock& clock = now);

// Every entry ordered by IDLOG (for the viewer).
QVector<LogEntry> LoadLog(const RunContext& run);

} // namespace corvalis::history
