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

// Plain SELECT: the matching records' bytes, sorted when asked.
ResultSet selectRows(const Statement& st, const DbfFile& file, const Bound& b) {
    QVector<Column> columns;
    QVector<int> fields;
    for (const auto& item : st.items) {
        if (item.kind == sql::SelectItem::Star) {
            for (int i = 0; i < file.fields().size(); ++i) {
                columns.append(file.fields()[i].column());
                fields.append(i);
            }
        } else {
            const int i = b.column(item.column);
            Column c = file.fields()[i].column();
            c.name = item.alias;
            columns.append(c);
            fields.append(i);
        }
    }
    // Sort keys: a selected column of that name (its alias counts), else the
    // table's column. Only these are decoded while scanning.
    struct Key {
        int field;
        bool descending;
    };
    std::vector<Key> keys;
    for (const auto& o : st.order) {
        int field = -1;
        for (int i = 0; i < columns.size() && field < 0; ++i)
            if (columns[i].name.toUpper() == o.column)
                field = fields[i];
        if (field < 0)
            field = b.column(o.column);
        keys.push_back({field, o.descending});
    }
    const int recordLength = file.recordLength();
    QByteArray records;
    std::vector<Value> keyValues;
    file.scan([&](const char* rec, qint64) {
        if (rec[0] == '*' || !b.test(st.where.get(), rec))
            return true;
        records.append(rec, recordLength);
        for (const Key& k : keys)
            keyValues.push_back(file.decode(k.field, rec));
        return true;
    });
    if (!keys.empty()) {
        const qsizetype n = records.size() / recordLength;
        std::vector<qsizetype> order(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            order[size_t(i)] = i;
        const size_t width = keys.size();
        std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
            for (size_t k = 0; k < width; ++k) {
                const Value& a = keyValues[size_t(x) * width + k];
                const Value& c = keyValues[size_t(y) * width + k];
                int r;
                if (a.isNull() || c.isNull())
                    r = int(!a.isNull()) - int(!c.isNull()); // nulls first
                else if (a.kind == Value::Text && c.kind == Value::Text)
                    r = sortCompare(a.text, c.text);
                else
                    r = compare(a, c).value_or(0);
                if (r != 0)
                    return keys[k].descending ? r > 0 : r < 0;
            }
            return false;
        });
        bool sorted = true;
        for (qsizetype i = 0; i < n && sorted; ++i)
            sorted = order[size_t(i)] == i;
        if (!sorted) {
            QByteArray ordered;
            ordered.reserve(records.size());
            for (qsizetype i : order)
                ordered.append(records.constData() + i * recordLength, recordLength);
            records = std::move(ordered);
        }
    }
    return ResultSet(columns, file.layout(), fields, std::move(records));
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
    std::optional<TableLock> lock;
    GuardStatement(lock, path, TableLock::Shared, batch);
    DbfFile file(path, false, batch ? &batch->change() : nullptr);
    Bound b{file, params};
    b.bind(st.where.get());
    const bool aggregate = std::any_of(st.items.begin(), st.items.end(), [](const auto& i) {
        return i.kind != sql::SelectItem::Star && i.kind != sql::SelectItem::ColumnItem;
    });
    return aggregate ? selectAggregate(st, file, b) : selectRows(st, file, b);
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
