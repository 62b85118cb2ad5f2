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
// whole run: shared to read, exclusive to write. A caller that must read and
// then write as one step (the next id of the investments table) holds a
// TableLock itself; statements of the same thread then run inside it.
//
// Failures raise corvalis::Error with a Romanian text. A file that is not a
// valid table is refused with a clear message; the engine never reads beyond
// the file or allocates more than the file holds.
#pragma once

#include "core/Amount.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace corvalis::engine {

// One field value. Numbers carry the exact fixed-point amount (4 decimals)
// and, for columns with more decimals than that, the double of the full text.
struct Value {
    enum Kind { Null, Number, Text, Date, Logical };
    Kind kind = Null;
    Amount amount;     // Number
    double number = 0; // Number (same value, full precision)
    QString text;      // Text (trailing blanks removed)
    QDate date;        // Date
    bool logical = false;

    static Value null() { return {}; }
    static Value ofAmount(Amount a);
    static Value ofInteger(qint64 v) { return ofAmount(Amount::fromInt(v)); }
    static Value ofDouble(double d);
    static Value ofText(const QString& t);
    static Value ofDate(const QDate& d);
    static Value ofLogical(bool b);

    bool isNull() const { return kind == Null; }
    // Conversions used by the result set; a null reads as 0, "" or an invalid date.
    qint64 toInteger() const; // whole part, truncated
    Amount toAmount() const;
    double toDouble() const;
    QString toText() const;     // numbers in their shortest form, dates dd.MM.yyyy
    QVariant toVariant() const; // null QVariant, qlonglong/double, QString, QDate, bool
};

// A column of a table or a result: dBase type letter ('C', 'N', 'F', 'D', 'L',
// ...), width and decimals. COUNT(*) is N(11,0); MAX(col) takes col's type.
struct Column {
    QString name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
    bool isNumeric() const {
        return type == 'N' || type == 'F' || type == 'I' || type == 'Y' || type == 'O' ||
               type == '+';
    }
};

struct RecordLayout; // the engine's own: how a table's record bytes decode

// The rows of an opened SELECT, all in memory, with a current row. Rows of a
// plain SELECT are kept as the table's record bytes, one after the other, and
// a field is decoded when it is read; COUNT and MAX results are kept as values.
class ResultSet {
public:
    ResultSet() = default;
    // Rows given as values.
    ResultSet(QVector<Column> columns, QVector<QVector<Value>> rows);
    // Rows given as record bytes; `fields` maps each column to its field in `layout`.
    ResultSet(QVector<Column> columns, std::shared_ptr<const RecordLayout> layout,
              QVector<int> fields, QByteArray records);

    // Navigation.
    bool eof() const { return current_ >= count_; }
    bool isEmpty() const { return count_ == 0; }
    void first() { current_ = 0; }
    void last() { current_ = count_ == 0 ? 0 : count_ - 1; }
    void next() {
        if (current_ < count_)
            ++current_;
    }
    int recordCount() const { return int(count_); }
    int currentRow() const { return int(current_); }
    // Moves to `row` (0-based); false (and no move) when out of range.
    bool moveTo(int row);
    // Moves to the first row whose `column` equals `value`; false and no move
    // when none does.
    bool locate(const QString& column, qint64 value);

    // Fields of the current row by column name (any case). An unknown column
    // raises Error; reading past the last row raises Error.
    int fieldIndex(const QString& name) const; // -1 when unknown
    Value field(const QString& name) const;
    qint64 asInteger(const QString& name) const { return field(name).toInteger(); }
    Amount asAmount(const QString& name) const { return field(name).toAmount(); }
    double asNumber(const QString& name) const { return field(name).toDouble(); }
    QString asText(const QString& name) const { return field(name).toText(); }
    QDate asDate(const QString& name) const { return field(name).date; }
    bool isNull(const QString& name) const { return field(name).isNull(); }

    // Direct access for models (QAbstractTableModel reads these); a row or
    // column out of range reads as null.
    int columnCount() const { return int(columns_.size()); }
    const QVector<Column>& columns() const { return columns_; }
    const Column& column(int index) const { return columns_[index]; }
    Value value(int row, int column) const;

private:
    QVector<Column> columns_;
    QVector<QVector<Value>> rows_;
    std::shared_ptr<const RecordLayout> layout_;
    QVector<int> fields_;
    QByteArray records_;
    QHash<QString, int> index_; // upper-case name -> column
    qsizetype count_ = 0;
    qsizetype current_ = 0;
};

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
    ResultSet open() const;
    // Runs any other statement; the number of rows it affected (0 for CREATE).
    int execute() const;

private:
    QString sql_;
    QString folder_;
    QHash<QString, Value> params_;
};

// Holds the lock of a table across several statements of this thread (read the
// highest id, then insert). Statements of the same thread on that table run
// inside it; a statement that writes while only a shared lock is held raises.
class TableLock {
public:
    enum Mode { Shared, Exclusive };
    TableLock(const QString& tablePath, Mode mode);
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // The lock file that guards a table (one per table name, whatever its case).
    static QString lockPathFor(const QString& tablePath);

private:
    QString key_;
};

// The existing file of a table path, found without regard to case; the path
// itself when none exists.
QString ResolveTable(const QString& tablePath);
bool TableExists(const QString& tablePath);

// Drops the rows marked deleted: writes the kept rows to a temporary file in
// the same folder, flushes it and renames it over the table, under the table's
// exclusive lock. A failure leaves the table as it was.
void PackTable(const QString& tablePath);

// Highest value of the numeric `column` over every row that is not deleted
// (0 for an empty table). Remembers the answer per file (size, time, inode) so
// a run of inserts does not rescan the table; call it under an exclusive
// TableLock so the answer stays true until your insert.
qint64 MaxInteger(const QString& tablePath, const QString& column);

} // namespace corvalis::engine
