// The rows of an opened SELECT and their navigation.
#include "dbf/ResultSet.h"

#include "core/Error.h"
#include "dbf/DbfFile.h"

namespace corvalis::engine {

namespace {

// Upper-case column name -> its first column.
QHash<QString, int> nameIndex(const QVector<Column>& columns) {
    // On duplicate names the first column wins: columns ID and id both key to index 0.
    QHash<QString, int> index;
    for (int i = 0; i < columns.size(); ++i) {
        const QString key = columns[i].name.toUpper();
        if (!index.contains(key))
            index.insert(key, i);
    }
    return index;
}

} // namespace

ResultSet::ResultSet(QVector<Column> columns, QVector<QVector<Value>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)), index_(nameIndex(columns_)),
      count_(rows_.size()) {}

ResultSet::ResultSet(QVector<Column> columns, std::shared_ptr<const RecordLayout> layout,
                     QVector<int> fields, QByteArray records)
    : columns_(std::move(columns)), layout_(std::move(layout)), fields_(std::move(fields)),
      records_(std::move(records)), index_(nameIndex(columns_)) {
    // records holds whole raw records back to back; 300 bytes at length 100 give 3 rows, a
    // trailing partial record is not counted, and a zero length gives 0 rows instead of a division
    // by zero.
    count_ = layout_->recordLength > 0 ? records_.size() / layout_->recordLength : 0;
}

Value ResultSet::value(int row, int column) const {
    // A model asking past the rows gets a null, never a read out of bounds.
    if (row < 0 || row >= count_ || column < 0 || column >= columns_.size())
        return Value::null();
    // Without a layout the rows are values; with one, fields_ maps the result column to its field
    // in the layout, and the row's bytes start at row times the record length.
    if (!layout_)
        return rows_[row][column];
    const Field& f = layout_->fields[fields_[column]];
    return decodeField(f, layout_->level7,
                       records_.constData() + qsizetype(row) * layout_->recordLength);
}

bool ResultSet::moveTo(int row) {
    // Out of range leaves the current row as it was.
    if (row < 0 || row >= count_)
        return false;
    current_ = row;
    return true;
}

bool ResultSet::locate(const QString& column, qint64 value) {
    const int c = fieldIndex(column);
    if (c < 0)
        throw Error(QStringLiteral("Coloana %1 nu exista in rezultat.").arg(column));
    // Linear scan from the first row; only numeric values equal to value as an Amount match, and
    // on no match the current row is unchanged.
    for (qsizetype r = 0; r < count_; ++r) {
        const Value v = this->value(int(r), c);
        if (v.kind == Value::Number && v.amount == Amount::fromInt(value)) {
            current_ = r;
            return true;
        }
    }
    return false;
}

int ResultSet::fieldIndex(const QString& name) const {
    return index_.value(name.toUpper(), -1);
}

Value ResultSet::field(const QString& name) const {
    const int c = fieldIndex(name);
    if (c < 0)
        throw Error(QStringLiteral("Coloana %1 nu exista in rezultat.").arg(name));
    // An unknown column is reported before a missing current row.
    if (eof())
        throw Error(QStringLiteral("Nu exista o inregistrare curenta."));
    return value(int(current_), c);
}

int RowView::fieldIndex(const QString& name) const {
    return shape_->index.value(name.toUpper(), -1);
}

Value RowView::value(int column) const {
    if (column < 0 || column >= shape_->columns.size())
        return Value::null();
    // Values are used when present; a column beyond this row's vector yields null, otherwise the
    // field is decoded from the record bytes.
    if (values_)
        return column < values_->size() ? (*values_)[column] : Value::null();
    const RecordLayout& layout = *shape_->layout;
    return decodeField(layout.fields[shape_->fields[column]], layout.level7, record_);
}

Value RowView::field(const QString& name) const {
    const int c = fieldIndex(name);
    if (c < 0)
        throw Error(QStringLiteral("Coloana %1 nu exista in rezultat.").arg(name));
    return value(c);
}

} // namespace corvalis::engine
