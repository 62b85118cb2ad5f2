// Runs a parsed statement against its table: binds columns and parameters,
// tests conditions row by row, and reads, appends or rewrites records.
#include "dbf/Executor.h"

#include "core/Dates.h"
#include "core/Error.h"
#include "dbf/DbfFile.h"
#include "dbf/MaxCache.h"
#include "dbf/TableLock.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <optional>

#include "core/Helpers.h"

namespace corvalis::engine {

using sql::Condition;
using sql::Operand;
using sql::Statement;

namespace {

// Compares two values; nullopt when they cannot be compared (a null, or kinds
// that do not meet). Texts compare without trailing blanks, as dBase pads them.
std::optional<int> compare(const Value& a, const Value& b) {
    if (a.isNull() || b.isNull())
        return std::nullopt;
    auto cmp3 = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (a.kind == Value::Number && b.kind == Value::Number) {
        int c = cmp3(a.amount, b.amount);
        return c != 0 ? c : cmp3(a.number, b.number);
    }
    if (a.kind == Value::Number && b.kind == Value::Text) {
        auto n = Amount::parse(b.text.trimmed());
        if (!n)
            return std::nullopt;
        return cmp3(a.amount, *n);
    }
    if (a.kind == Value::Text && b.kind == Value::Number) {
        auto r = compare(b, a);
        return r ? std::optional<int>(-*r) : std::nullopt;
    }
    if (a.kind == Value::Date || b.kind == Value::Date) {
        QDate da = a.kind == Value::Date ? a.date : parseDotDate(a.text.trimmed());
        QDate db = b.kind == Value::Date ? b.date : parseDotDate(b.text.trimmed());
        if (a.kind == Value::Number || b.kind == Value::Number || !da.isValid() || !db.isValid())
            return std::nullopt;
        return cmp3(da, db);
    }
    if (a.kind == Value::Logical || b.kind == Value::Logical) {
        auto truth = [](const Value& v) -> std::optional<bool> {
            if (v.kind == Value::Logical)
                return v.logical;
            if (v.kind == Value::Number)
                return v.amount.raw() != 0;
            const QString t = v.text.trimmed().toUpper();
            if (t == u"T" || t == u"TRUE" || t == u"Y")
                return true;
            if (t == u"F" || t == u"FALSE" || t == u"N")
                return false;
            return std::nullopt;
        };
        auto x = truth(a), y = truth(b);
        if (!x || !y)
            return std::nullopt;
        return cmp3(int(*x), int(*y));
    }
    QStringView x(a.text), y(b.text);
    while (x.endsWith(u' '))
        x.chop(1);
    while (y.endsWith(u' '))
        y.chop(1);
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Order of texts in ORDER BY: letters without regard to case first, then
// the exact text, so "apa" < "Bec" < "bec".
int sortCompare(const QString& a, const QString& b) {
    int r = QString::compare(a, b, Qt::CaseInsensitive);
    if (r == 0)
        r = QString::compare(a, b, Qt::CaseSensitive);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

struct Bound {
    const DbfFile& file;
    const QHash<QString, Value>& params;

    int column(const QString& name) const {
        const int i = file.fieldIndex(name);
        if (i < 0)
            throw Error(QStringLiteral("Coloana %1 nu exista in tabela %2.")
                            .arg(name, tableName(file.path())));
        return i;
    }
    const Value& param(const QString& name) const {
        auto it = params.constFind(name);
        if (it == params.constEnd())
            throw Error(QStringLiteral("Parametrul :%1 nu are valoare.").arg(name));
        return *it;
    }
    void bind(Operand& o) const {
        if (o.kind == Operand::ColumnRef)
            o.column = column(o.name);
        else if (o.kind == Operand::Param)
            o.literal = param(o.name);
    }
    void bind(Condition* c) const {
        if (!c)
            return;
        if (c->kind == Condition::And || c->kind == Condition::Or || c->kind == Condition::Not) {
            bind(c->a.get());
            bind(c->b.get());
            return;
        }
        bind(c->left);
        bind(c->right);
    }
    Value eval(const Operand& o, const char* rec) const {
        if (o.kind != Operand::ColumnRef)
            return o.literal;
        Value v = file.decode(o.column, rec);
        if (o.upper && v.kind == Value::Text)
            v.text = v.text.toUpper();
        return v;
    }
    bool test(const Condition* c, const char* rec) const {
        if (!c)
            return true;
        switch (c->kind) {
        case Condition::And:
            return test(c->a.get(), rec) && test(c->b.get(), rec);
        case Condition::Or:
            return test(c->a.get(), rec) || test(c->b.get(), rec);
        case Condition::Not:
            return !test(c->a.get(), rec);
        case Condition::Like: {
            const Value l = eval(c->left, rec), r = eval(c->right, rec);
            if (l.isNull() || r.isNull())
                return false;
            return MatchesLike(l.toText(), r.toText());
        }
        case Condition::Compare:
            break;
        }
        // Fast path for "numeric column op number", the shape of every id and
        // year test: compare the field's digits without building a Value.
        if (c->left.kind == Operand::ColumnRef && c->right.kind != Operand::ColumnRef &&
            c->right.literal.kind == Value::Number) {
            const Field& f = file.fields()[c->left.column];
            int64_t raw;
            if ((f.type == 'N' || f.type == 'F') && f.decimals <= 4 &&
                file.decodeRaw(c->left.column, rec, &raw)) {
                const int64_t r = c->right.literal.amount.raw();
                const int cmp = raw < r ? -1 : (raw > r ? 1 : 0);
                return holds(c->op, cmp);
            }
        }
        auto cmp = compare(eval(c->left, rec), eval(c->right, rec));
        return cmp && holds(c->op, *cmp);
    }
    static bool holds(const QString& op, int cmp) {
        if (op == u"=")
            return cmp == 0;
        if (op == u"<>")
            return cmp != 0;
        if (op == u"<")
            return cmp < 0;
        if (op == u"<=")
            return cmp <= 0;
        if (op == u">")
            return cmp > 0;
        return cmp >= 0;
    }
};

void checkWritable(const std::vector<QString>& columns, const Bound& b, QVector<int>* out) {
    for (const QString& name : columns) {
        const int f = b.column(name);
        if (out->contains(f))
            throw Error(QStringLiteral("Coloana %1 apare de doua ori.").arg(name));
        out->append(f);
    }
}

} // namespace

QString resolvePath(const QString& table, const QString& folder) {
    QString path = table;
    if (QFileInfo(path).isRelative() && !folder.isEmpty())
        path = QDir(folder).filePath(path);
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".dbf");
    return ResolveTable(QFileInfo(path).absoluteFilePath());
}

namespace {

// COUNT, MAX, MIN and SUM over the matching rows: one row of values.
ResultSet selectAggregate(const Statement& st, const DbfFile& file, const Bound& b) {
    QVector<Column> columns;
    struct Acc {
        sql::SelectItem::Kind kind;
        int field = -1;
        qint64 count = 0;
        std::optional<Value> best;
        Amount sum;
    };
    std::vector<Acc> acc;
    for (const auto& item : st.items) {
        if (item.kind == sql::SelectItem::Star || item.kind == sql::SelectItem::ColumnItem)
            throw Error(QStringLiteral("Instructiune SQL gresita: coloana %1 fara functie "
                                       "de grup.")
                            .arg(item.column));
        Acc a{item.kind, -1, 0, std::nullopt, Amount()};
        Column col{item.alias, 'N', 11, 0};
        if (!item.column.isEmpty()) {
            a.field = b.column(item.column);
            if (item.kind != sql::SelectItem::Count)
                col = file.fields()[a.field].column();
            col.name = item.alias;
            if (item.kind == sql::SelectItem::Count)
                col.type = 'N', col.length = 11, col.decimals = 0;
        }
        columns.append(col);
        acc.push_back(a);
    }
    if (!st.order.empty())
        throw Error(QStringLiteral("Instructiune SQL gresita: ORDER BY cu functii de grup."));
    file.scan([&](const char* rec, qint64) {
        if (rec[0] == '*' || !b.test(st.where.get(), rec))
            return true;
        for (Acc& a : acc) {
            if (a.field < 0) {
                ++a.count;
                continue;
            }
            const Value v = file.decode(a.field, rec);
            if (v.isNull())
                continue;
            ++a.count;
            if (a.kind == sql::SelectItem::Sum) {
                int64_t total;
                if (__builtin_add_overflow(a.sum.raw(), v.toAmount().raw(), &total))
                    throw Error(QStringLiteral("Suma coloanei %1 depaseste limita.")
                                    .arg(file.fields()[a.field].name));
                a.sum = Amount::fromRaw(total);
            } else if (a.kind == sql::SelectItem::Max || a.kind == sql::SelectItem::Min) {
                auto c = a.best ? compare(v, *a.best) : std::optional<int>(0);
                if (!a.best || (c && (a.kind == sql::SelectItem::Max ? *c > 0 : *c < 0)))
                    a.best = v;
            }
        }
        return true;
    });
    QVector<Value> row;
    for (const Acc& a : acc) {
        if (a.kind == sql::SelectItem::Count)
            row.append(Value::ofInteger(a.count));
        else if (a.kind == sql::SelectItem::Sum)
            row.append(a.count ? Value::ofAmount(a.sum) : Value::null());
        else
            row.append(a.best ? *a.best : Value::null());
    }
    return ResultSet(columns, {row});
}

// What a streamed ordered SELECT may keep of the matching records while it
// reads the table: past this the records are read again instead of kept.
constexpr qint64 kHeldRecordBytes = 2 << 20;

// Upper-case column name -> its first column.
void indexNames(RowView::Shape& shape) {
    for (int i = 0; i < shape.columns.size(); ++i) {
        const QString key = shape.columns[i].name.toUpper();
        if (!shape.index.contains(key))
            shape.index.insert(key, i);
    }
}

// The columns of a plain SELECT and the field each reads.
RowView::Shape selectShape(const Statement& st, const DbfFile& file, const Bound& b) {
    RowView::Shape shape;
    for (const auto& item : st.items) {
        if (item.kind == sql::SelectItem::Star) {
            for (int i = 0; i < file.fields().size(); ++i) {
                shape.columns.append(file.fields()[i].column());
                shape.fields.append(i);
            }
        } else {
            const int i = b.column(item.column);
            Column c = file.fields()[i].column();
            c.name = item.alias;
            shape.columns.append(c);
            shape.fields.append(i);
        }
    }
    shape.layout = file.layout();
    indexNames(shape);
    return shape;
}

// The ORDER BY keys of the matching rows, one entry a row, column by column.
// A numeric column of at most four decimals keeps each value in
// ten-thousandths (8 bytes a row); other columns keep the decoded value.
class SortKeys {
public:
    struct Key {
        int field;
        bool descending;
    };
    SortKeys(const DbfFile& file, const std::vector<Key>& keys) : file_(file) {
        for (const Key& k : keys) {
            const Field& f = file.fields()[k.field];
            const bool raw = (f.type == 'N' || f.type == 'F') && f.decimals <= 4;
            columns_.push_back({k.field, k.descending, raw, {}, {}});
        }
    }
    size_t size() const { return size_; }
    void add(const char* rec) {
        for (Column& c : columns_) {
            if (c.raw) {
                int64_t raw;
                if (file_.decodeRaw(c.field, rec, &raw)) {
                    c.raws.push_back(raw);
                    continue;
                }
                Value v = file_.decode(c.field, rec);
                if (v.isNull()) {
                    c.raws.push_back(kNull);
                    continue;
                }
                // A number the short form cannot hold (an exponent form):
                // this column keeps values from now on.
                c.raw = false;
                c.values.reserve(c.raws.size() + 1);
                for (int64_t r : c.raws)
                    c.values.push_back(r == kNull ? Value::null()
                                                  : Value::ofAmount(Amount::fromRaw(r)));
                c.raws = {};
                c.values.push_back(std::move(v));
                continue;
            }
            c.values.push_back(file_.decode(c.field, rec));
        }
        ++size_;
    }
    // Keeps only the last row's keys (as entry 0).
    void keepLast() {
        if (size_ <= 1)
            return;
        for (Column& c : columns_) {
            if (c.raw)
                c.raws.erase(c.raws.begin(), c.raws.end() - 1);
            else
                c.values.erase(c.values.begin(), c.values.end() - 1);
        }
        size_ = 1;
    }
    void clear() {
        for (Column& c : columns_)
            c.raws = {}, c.values = {};
        size_ = 0;
    }
    // Negative when entry x comes before entry y in the statement's order,
    // positive when after, 0 when their keys are equal.
    int compare(size_t x, size_t y) const {
        for (const Column& c : columns_) {
            int r;
            if (c.raw) {
                const int64_t a = c.raws[x], d = c.raws[y];
                if (a == kNull || d == kNull)
                    r = int(a != kNull) - int(d != kNull); // nulls first
                else
                    r = a < d ? -1 : (a > d ? 1 : 0);
            } else {
                const Value& a = c.values[x];
                const Value& d = c.values[y];
                if (a.isNull() || d.isNull())
                    r = int(!a.isNull()) - int(!d.isNull());
                else if (a.kind == Value::Text && d.kind == Value::Text)
                    r = sortCompare(a.text, d.text);
                else
                    r = engine::compare(a, d).value_or(0);
            }
            if (r != 0)
                return c.descending ? -r : r;
        }
        return 0;
    }

private:
    static constexpr int64_t kNull = std::numeric_limits<int64_t>::min();
    struct Column {
        int field;
        bool descending;
        bool raw;
        std::vector<int64_t> raws;
        std::vector<Value> values;
    };
    const DbfFile& file_;
    std::vector<Column> columns_;
    size_t size_ = 0;
};

// Hands the matching records of a plain SELECT to `deliver` in the
// statement's order (rows of equal keys in the table's order), reading the
// table under the caller's lock.
//
// Without ORDER BY each record goes out as it is read. With one, the matching
// records are kept while they fit in `budget` bytes, together with their
// keys, and sorted at the end. When they do not fit and the rows came in the
// statement's order so far (the usual case: ids grow with the table), only
// the last row's keys are kept to check that the rest do too; the kept
// records then go out and the table is read on from the first record not
// kept. Rows out of order with more than the budget matching make a second
// reading that keeps the keys and record number of every matching row;
// those are sorted and the records read back one by one. `whole`, when
// given and every record was kept, receives them all in order instead of
// `deliver`.
void orderedScan(const Statement& st, const DbfFile& file, const Bound& b,
                 const std::vector<SortKeys::Key>& keys, qint64 budget,
                 const std::function<bool(const char*)>& deliver, QByteArray* whole = nullptr) {
    const Condition* where = st.where.get();
    auto matches = [&](const char* rec) { return rec[0] != '*' && b.test(where, rec); };
    const int length = file.recordLength();
    if (keys.empty() && !whole) {
        file.scan([&](const char* rec, qint64) { return !matches(rec) || deliver(rec); });
        return;
    }
    enum Mode { Holding, InOrder, Collecting } mode = Holding;
    SortKeys sort(file, keys);
    QByteArray held;
    bool sorted = true;
    qint64 resumeAt = 0;
    bool outOfOrder = false;
    file.scan([&](const char* rec, qint64 index) {
        if (!matches(rec))
            return true;
        sort.add(rec);
        const size_t n = sort.size();
        if (mode == InOrder) {
            if (sort.compare(0, 1) > 0) {
                outOfOrder = true;
                return false;
            }
            sort.keepLast();
            return true;
        }
        if (sorted && n > 1 && sort.compare(n - 2, n - 1) > 0)
            sorted = false;
        if (held.size() + length <= budget) {
            held.append(rec, length);
            return true;
        }
        if (!sorted) {
            outOfOrder = true;
            return false;
        }
        mode = InOrder;
        resumeAt = index;
        sort.keepLast();
        return true;
    });
    std::vector<qint64> records; // Collecting: the record number of each entry
    if (outOfOrder) {
        mode = Collecting;
        held = QByteArray();
        sort.clear();
        file.scan([&](const char* rec, qint64 index) {
            if (matches(rec)) {
                sort.add(rec);
                records.push_back(index);
            }
            return true;
        });
    }
    // Entries in the statement's order; equal keys keep the table's order.
    auto order = [&] {
        std::vector<size_t> o(sort.size());
        for (size_t i = 0; i < o.size(); ++i)
            o[i] = i;
        std::sort(o.begin(), o.end(), [&](size_t x, size_t y) {
            const int r = sort.compare(x, y);
            return r != 0 ? r < 0 : x < y;
        });
        return o;
    };
    if (mode == Holding) {
        if (!sorted) {
            QByteArray ordered;
            ordered.reserve(held.size());
            for (size_t i : order())
                ordered.append(held.constData() + qsizetype(i) * length, length);
            held = std::move(ordered);
        }
        if (whole) {
            *whole = std::move(held);
            return;
        }
        for (qsizetype at = 0; at < held.size(); at += length)
            if (!deliver(held.constData() + at))
                return;
        return;
    }
    if (mode == InOrder) {
        for (qsizetype at = 0; at < held.size(); at += length)
            if (!deliver(held.constData() + at))
                return;
        held = QByteArray();
        file.scan([&](const char* rec, qint64) { return !matches(rec) || deliver(rec); }, resumeAt);
        return;
    }
    QByteArray record(length, '\0');
    for (size_t i : order()) {
        file.readRecord(records[i], record.data());
        if (!deliver(record.constData()))
            return;
    }
}

std::vector<SortKeys::Key> sortKeys(const Statement& st, const RowView::Shape& shape,
                                    const Bound& b) {
    // A selected column of that name (its alias counts), else the table's column.
    std::vector<SortKeys::Key> keys;
    for (const auto& o : st.order) {
        int field = -1;
        for (int i = 0; i < shape.columns.size() && field < 0; ++i)
            if (shape.columns[i].name.toUpper() == o.column)
                field = shape.fields[i];
        if (field < 0)
            field = b.column(o.column);
        keys.push_back({field, o.descending});
    }
    return keys;
}

// Plain SELECT: the matching records' bytes, sorted when asked.
ResultSet selectRows(const Statement& st, const DbfFile& file, const Bound& b) {
    RowView::Shape shape = selectShape(st, file, b);
    const std::vector<SortKeys::Key> keys = sortKeys(st, shape, b);
    QByteArray records;
    // The result holds every row anyway: no budget.
    orderedScan(
        st, file, b, keys, std::numeric_limits<qint64>::max(),
        [&](const char* rec) {
            records.append(rec, file.recordLength());
            return true;
        },
        &records);
    return ResultSet(shape.columns, shape.layout, shape.fields, std::move(records));
}

// A SELECT's reading, for a result set or a stream alike: the table held for
// reading (or inside `batch`), opened, the WHERE bound; `read` gets the file,
// the binding and whether the statement is an aggregate.
template <typename Read>
auto readSelect(Statement& st, const QString& path, const QHash<QString, Value>& params,
                Batch* batch, Read&& read) {
    std::optional<TableLock> lock;
    GuardStatement(lock, path, TableLock::Shared, batch);
    DbfFile file(path, false, batch ? &batch->change() : nullptr);
    Bound b{file, params};
    b.bind(st.where.get());
    const bool aggregate = std::any_of(st.items.begin(), st.items.end(), [](const auto& i) {
        return i.kind != sql::SelectItem::Star && i.kind != sql::SelectItem::ColumnItem;
    });
    return read(file, b, aggregate);
}

// Runs a write in `batch`, or in a batch of its own committed at its end.
template <typename Write> int inBatch(const QString& path, Batch* batch, Write&& write) {
    if (batch) {
        RequireBatchOf(*batch, path);
        return write(*batch);
    }
    Batch own(path);
    const int n = write(own);
    own.commit();
    return n;
}

} // namespace

// The writes themselves, inside their batch.
static int insertRow(Statement& st, const QString& path, const QHash<QString, Value>& params,
                     Batch& b);
static int updateRows(Statement& st, const QString& path, const QHash<QString, Value>& params,
                      Batch& b);
static int deleteRows(Statement& st, const QString& path, const QHash<QString, Value>& params,
                      Batch& b);

ResultSet runSelect(Statement& st, const QString& path, const QHash<QString, Value>& params,
                    Batch* batch) {
    return readSelect(st, path, params, batch, [&](const DbfFile& file, Bound& b, bool aggregate) {
        return aggregate ? selectAggregate(st, file, b) : selectRows(st, file, b);
    });
}

qint64 streamSelect(Statement& st, const QString& path, const QHash<QString, Value>& params,
                    Batch* batch, const RowSink& sink) {
    return readSelect(st, path, params, batch,
                      [&](const DbfFile& file, Bound& b, bool aggregate) -> qint64 {
                          if (aggregate) {
                              const ResultSet rs = selectAggregate(st, file, b);
                              RowView::Shape shape;
                              shape.columns = rs.columns();
                              indexNames(shape);
                              QVector<Value> values;
                              for (int c = 0; c < rs.columnCount(); ++c)
                                  values.append(rs.value(0, c));
                              sink(RowView(shape, values));
                              return 1;
                          }
                          const RowView::Shape shape = selectShape(st, file, b);
                          qint64 handed = 0;
                          orderedScan(st, file, b, sortKeys(st, shape, b), kHeldRecordBytes,
                                      [&](const char* rec) {
                                          ++handed;
                                          return sink(RowView(shape, rec));
                                      });
                          return handed;
                      });
}

int runInsert(Statement& st, const QString& path, const QHash<QString, Value>& params,
              Batch* batch) {
    return inBatch(path, batch, [&](Batch& own) { return insertRow(st, path, params, own); });
}

int insertRow(Statement& st, const QString& path, const QHash<QString, Value>& params,
              Batch& batch) {
    DbfFile file(path, true, &batch.change());
    Bound b{file, params};
    QVector<int> targets;
    checkWritable(st.columns, b, &targets);
    QByteArray record = file.blankRecord();
    for (size_t i = 0; i < st.values.size(); ++i) {
        b.bind(st.values[i]);
        file.encode(targets[int(i)], st.values[i].literal, record.data());
    }
    const FileStamp before = file.stamp();
    file.append(record.constData());
    afterWrite(file, before, [&](const QString& column, qint64 old) -> std::optional<qint64> {
        const int f = file.fieldIndex(column);
        if (f < 0)
            return std::nullopt;
        const Value v = file.decode(f, record.constData());
        return v.kind == Value::Number ? std::max<qint64>(old, v.amount.wholePart()) : old;
    });
    return 1;
}

int runUpdate(Statement& st, const QString& path, const QHash<QString, Value>& params,
              Batch* batch) {
    return inBatch(path, batch, [&](Batch& own) { return updateRows(st, path, params, own); });
}

int updateRows(Statement& st, const QString& path, const QHash<QString, Value>& params,
               Batch& batch) {
    DbfFile file(path, true, &batch.change());
    Bound b{file, params};
    b.bind(st.where.get());
    QVector<int> targets;
    checkWritable(st.columns, b, &targets);
    for (auto& v : st.values)
        b.bind(v);
    // Build every changed record before writing any, so a value that does not
    // fit stops the statement before it touched the file.
    std::vector<std::pair<qint64, QByteArray>> changes;
    file.scan([&](const char* rec, qint64 index) {
        if (rec[0] == '*' || !b.test(st.where.get(), rec))
            return true;
        QByteArray updated(rec, file.recordLength());
        for (int i = 0; i < targets.size(); ++i)
            file.encode(targets[i], st.values[size_t(i)].literal, updated.data());
        changes.emplace_back(index, std::move(updated));
        return true;
    });
    if (changes.empty())
        return 0;
    std::vector<qint64> indexes;
    for (const auto& change : changes)
        indexes.push_back(change.first);
    file.protect(indexes);
    const FileStamp before = file.stamp();
    for (const auto& [index, bytes] : changes)
        file.writeRecord(index, bytes.constData());
    file.finishWrite();
    afterWrite(file, before, [&](const QString& column, qint64 old) -> std::optional<qint64> {
        for (const QString& c : st.columns)
            if (c == column)
                return std::nullopt;
        return old;
    });
    return int(changes.size());
}

int runDelete(Statement& st, const QString& path, const QHash<QString, Value>& params,
              Batch* batch) {
    return inBatch(path, batch, [&](Batch& own) { return deleteRows(st, path, params, own); });
}

int deleteRows(Statement& st, const QString& path, const QHash<QString, Value>& params,
               Batch& batch) {
    DbfFile file(path, true, &batch.change());
    Bound b{file, params};
    b.bind(st.where.get());
    std::vector<qint64> hits;
    file.scan([&](const char* rec, qint64 index) {
        if (rec[0] != '*' && b.test(st.where.get(), rec))
            hits.push_back(index);
        return true;
    });
    file.protect(hits);
    for (qint64 index : hits)
        file.markDeleted(index);
    if (!hits.empty()) {
        file.finishWrite();
        forgetMax(path);
    }
    return int(hits.size());
}

int runCreate(Statement& st, const QString& path, Batch* batch) {
    std::optional<TableLock> lock;
    GuardStatement(lock, path, TableLock::Exclusive, batch);
    if (QFileInfo::exists(ResolveTable(path)))
        throw Error(QStringLiteral("Tabela %1 exista deja.").arg(tableName(path)));
    QVector<Field> fields;
    for (const auto& d : st.defs) {
        for (const Field& f : fields)
            if (f.name == d.name)
                throw Error(QStringLiteral("Coloana %1 apare de doua ori.").arg(d.name));
        Field f;
        f.name = d.name;
        f.type = d.type;
        f.length = d.length;
        f.decimals = d.decimals;
        fields.append(f);
    }
    DbfFile::create(path, fields);
    forgetMax(path);
    return 0;
}

} // namespace corvalis::engine
