// The rows a SELECT returns, held in memory with a current row.
#pragma once

#include "dbf/Value.h"

#include <QByteArray>
#include <QHash>
#include <QVector>
#include <functional>
#include <memory>

namespace corvalis::engine {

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

// One row handed over by Query::stream, valid only inside the call that
// received it: the table is being read while it is looked at. A field is
// decoded when it is read.
class RowView {
public:
    // What every row of one statement shares.
    struct Shape {
        QVector<Column> columns;
        std::shared_ptr<const RecordLayout> layout; // null for rows given as values
        QVector<int> fields;                        // each column's field in `layout`
        QHash<QString, int> index;                  // upper-case name -> column
    };
    RowView(const Shape& shape, const char* record) : shape_(&shape), record_(record) {}
    RowView(const Shape& shape, const QVector<Value>& values) : shape_(&shape), values_(&values) {}

    int columnCount() const { return int(shape_->columns.size()); }
    const QVector<Column>& columns() const { return shape_->columns; }
    const Column& column(int index) const { return shape_->columns[index]; }
    int fieldIndex(const QString& name) const; // -1 when unknown
    // A column out of range reads as null; an unknown name raises Error.
    Value value(int column) const;
    Value field(const QString& name) const;

private:
    const Shape* shape_;
    const char* record_ = nullptr;
    const QVector<Value>* values_ = nullptr;
};

// Receives the rows of Query::stream one at a time; false stops the statement.
using RowSink = std::function<bool(const RowView& row)>;

} // namespace corvalis::engine
