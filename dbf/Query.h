// The table engine: dBase tables (*.dbf) reached through a small SQL dialect.
//
// A statement names its table by file path in double quotes ("FROM "/d/Log.dbf"");
// a relative name is taken inside the query's folder (setFolder), and a name
// without extension gets ".dbf". Table files are found without regard to case.
//
// Dialect:
//   CREATE TABLE "t" (COL DECIMAL(p,s), COL CHAR(n), COL DATE, ...)
//   SELECT * | COL, ... | COUNT(*) AS X | MAX(COL) AS X  FROM "t"
//          [WHERE cond] [ORDER BY COL [DESC], ...]
//   INSERT INTO "t" (COL, ...) VALUES (:P | 12.5 | "text" | "31.12.2026", ...)
//   UPDATE "t" SET COL=value, ... [WHERE cond]
//   DELETE FROM "t" [WHERE cond]
//   cond: comparisons = < <= <> > >= between a column (or UPPER(column)) and a
//         value, "UPPER(COL) LIKE :P" with % and _ wildcards, AND, OR, NOT, ( ).
//
// Every statement holds an OS lock on the table's sidecar lock file for its
// whole run: shared to read, exclusive to write, and a write is committed
// before it returns. A caller that must read and then write as one change
// (the next id of the investments table, then the insert) makes a Batch and
// hands it to each statement, then calls its commit() (TableLock.h).
//
// Failures raise corvalis::Error with a Romanian text. A file that is not a
// valid table is refused with a clear message; the engine never reads beyond
// the file or allocates more than the file holds.
#pragma once

#include "dbf/MaxCache.h"
#include "dbf/Pack.h"
#include "dbf/ResultSet.h"
#include "dbf/TableLock.h"
#include "dbf/Value.h"

#include <QHash>
#include <QString>

namespace corvalis::engine {

// One SQL statement with its named parameters.
class Query {
public:
    Query() = default;
    explicit Query(QString sql) : sql_(std::move(sql)) {}

    void setSql(const QString& sql) { sql_ = sql; }
    const QString& sql() const { return sql_; }
    // Folder for relative table names (the data folder of the command line).
    void setFolder(const QString& folder) { folder_ = folder; }

    // Named parameters (":AN" in the text is set with name "AN"; any case).
    void setNumber(const QString& name, Amount value);
    void setDouble(const QString& name, double value);
    void setInteger(const QString& name, qint64 value);
    void setText(const QString& name, const QString& value);
    void setDate(const QString& name, const QDate& value);
    void clearParams() { params_.clear(); }

    // Runs a SELECT and returns its rows.
    ResultSet open() const { return run(nullptr, true).rows; }
    // Runs any other statement; the number of rows it affected (0 for CREATE).
    // A write commits before it returns.
    int execute() const { return int(run(nullptr, false).count); }
    // The same inside `batch` (the statement's table must be the batch's):
    // reads see the batch's writes, writes become visible at its commit().
    ResultSet open(Batch& batch) const { return run(&batch, true).rows; }
    int execute(Batch& batch) const { return int(run(&batch, false).count); }

    // Runs a SELECT and hands its rows to `sink` one at a time, in the
    // statement's order, while the table is read under the same lock as
    // open(): what it keeps does not grow with the rows (an ORDER BY that the
    // table's own order does not already give keeps the sort keys and record
    // number of each matching row). `sink` returning false stops the
    // statement. A write to the same table from inside `sink` is refused (the
    // table is held for reading). Returns the rows handed over.
    qint64 stream(const RowSink& sink) const { return run(nullptr, true, &sink).count; }
    qint64 stream(Batch& batch, const RowSink& sink) const {
        return run(&batch, true, &sink).count;
    }

private:
    struct Outcome {
        ResultSet rows;
        qint64 count = 0;
    };
    // `rows`: only a SELECT may run; `sink`: its rows go there, not into `rows`.
    Outcome run(Batch* batch, bool rows, const RowSink* sink = nullptr) const;

    QString sql_;
    QString folder_;
    QHash<QString, Value> params_;
};

} // namespace corvalis::engine
