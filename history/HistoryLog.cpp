/*
 * Keeps the operator action log as a dBase table in the run's data folder. EnsureLogTable creates
 * the table the other functions read and write. AppendLogEntry adds one row numbered by the IDLOG
 * settings counter. TrimLog deletes rows far below the newest number, and LoadLog returns all rows
 * ordered by IDLOG. Every statement names the table by its full quoted path.
 */
#include "history/HistoryLog.h"

#include "core/Settings.h"
#include "dbf/Query.h"

#include <QDir>

namespace corvalis::history {
namespace {

// TrimLog acts only once the table holds at least this many rows, and then keeps the ids within
// this distance of the newest.
constexpr int kKeep = 1000;

// The file is created as "Log.DBF"; statements name it "Log.dbf" and the
// engine finds it whatever its case.
QString createPath(const RunContext& run) {
    return run.dataFolder + QStringLiteral("/Log.DBF");
}
QString tablePath(const RunContext& run) {
    return run.dataFolder + QStringLiteral("/Log.dbf");
}
QString quoted(const QString& path) {
    return u'"' + path + u'"';
}

} // namespace

void EnsureLogTable(const RunContext& run) {
    // An unlocked check comes first, so an existing table costs no lock.
    if (engine::TableExists(createPath(run)))
        return;
    QDir().mkpath(run.dataFolder);
    engine::TableLock lock(createPath(run), engine::TableLock::Exclusive);
    // Checked again under the exclusive lock, because another process may have created the table
    // between the first check and the lock, and a second CREATE must not follow.
    if (engine::TableExists(createPath(run)))
        return;
    engine::Query(QStringLiteral("CREATE TABLE ") + quoted(createPath(run)) + u'\n' +
                  QStringLiteral("(IDLOG      DECIMAL(10,0),\n"
                                 "DATAL      DATE,\n"
                                 "ORA        CHAR(12),\n"
                                 "ACTIUNE    CHAR(160),\n"
                                 "UTILIZATOR CHAR(16))"))
        .execute();
}

void TrimLog(const RunContext& run) {
    const QString path = tablePath(run);
    // Read and delete in one change, so "last" is still the newest entry.
    engine::Batch batch(path);
    engine::ResultSet rs =
        engine::Query(QStringLiteral("SELECT * FROM ") + quoted(path)).open(batch);
    rs.last();
    // Below the limit it returns before the delete, without committing.
    if (rs.recordCount() < kKeep)
        return;
    const qint64 last = rs.asInteger(QStringLiteral("IDLOG"));
    // Example: with newest IDLOG 1500, this deletes ids below 500 and keeps 500 through 1500.
    engine::Query(QStringLiteral("DELETE FROM ") + quoted(path) + u'\n' +
                  QStringLiteral("WHERE IDLOG<") + QString::number(last - kKeep))
        .execute(batch);
    batch.commit();
}

void AppendLogEntry(const RunContext& run, const QString& action, const Clock& clock) {
    // The id comes from a settings counter rather than from the rows in the table.
    const qint64 id = Settings(run).NextCounter(keys::IDLOG);
    const QDateTime now = clock();
    // Every text goes in as a parameter: an operator name may hold a double
    // quote, which would end a quoted literal early.
    engine::Query q(QStringLiteral("INSERT INTO ") + quoted(tablePath(run)) + u'\n' +
                    QStringLiteral("(IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR)\n"
                                   "VALUES (\n:ID,\n:DATAL,\n:ORA,\n:ACTIUNE,\n:UTILIZATOR)"));
    q.setInteger(QStringLiteral("ID"), id);
    // Date and time are stored as text in dd.MM.yyyy and HH:mm:ss form; the eight characters of
    // the time fit ORA's twelve.
    q.setText(QStringLiteral("DATAL"), now.date().toString(QStringLiteral("dd.MM.yyyy")));
    q.setText(QStringLiteral("ORA"), now.time().toString(QStringLiteral("HH:mm:ss")));
    q.setText(QStringLiteral("ACTIUNE"), action);
    q.setText(QStringLiteral("UTILIZATOR"), run.operatorName);
    q.execute();
}

QVector<LogEntry> LoadLog(const RunContext& run) {
    engine::ResultSet rs = engine::Query(QStringLiteral("SELECT * FROM ") + quoted(tablePath(run)) +
                                         QStringLiteral("\nORDER BY IDLOG"))
                               .open();
    QVector<LogEntry> entries;
    entries.reserve(rs.recordCount());
    for (rs.first(); !rs.eof(); rs.next()) {
        LogEntry e;
        e.IDLOG = rs.asInteger(QStringLiteral("IDLOG"));
        e.DATAL = rs.asDate(QStringLiteral("DATAL"));
        e.ORA = rs.asText(QStringLiteral("ORA"));
        e.ACTIUNE = rs.asText(QStringLiteral("ACTIUNE"));
        e.UTILIZATOR = rs.asText(QStringLiteral("UTILIZATOR"));
        entries.append(e);
    }
    return entries;
}

} // namespace corvalis::history
