#include "dbf/Query.h"

#include "core/Dates.h"
#include "core/Error.h"
#include "core/FileLock.h"
#include "core/Helpers.h"
#include "dbf/DbfFile.h"
#include "dbf/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unistd.h>

namespace corvalis::engine {

// ---------------------------------------------------------------- Value

Value Value::ofAmount(Amount a) {
    Value v;
    v.kind = Number;
    v.amount = a;
    v.number = double(a.raw()) / double(Amount::kScale);
    return v;
}

Value Value::ofDouble(double d) {
    if (!std::isfinite(d))
        return null();
    Value v;
    v.kind = Number;
    v.number = d;
    const double scaled = d * double(Amount::kScale);
    // Beyond the amount's range the amount saturates; the double keeps the value.
    v.amount = std::fabs(scaled) < 9.2e18
                   ? Amount::fromRaw(std::llround(scaled))
                   : Amount::fromRaw(scaled < 0 ? -std::numeric_limits<int64_t>::max()
                                                : std::numeric_limits<int64_t>::max());
    return v;
}

Value Value::ofText(const QString& t) {
    Value v;
    v.kind = Text;
    v.text = t;
    return v;
}

Value Value::ofDate(const QDate& d) {
    Value v;
    v.kind = d.isValid() ? Date : Null;
    v.date = d;
    return v;
}

Value Value::ofLogical(bool b) {
    Value v;
    v.kind = Logical;
    v.logical = b;
    return v;
}

qint64 Value::toInteger() const {
    switch (kind) {
    case Number:
        return amount.wholePart();
    case Text: {
        auto a = Amount::parse(text.trimmed());
        return a ? a->wholePart() : 0;
    }
    case Logical:
        return logical ? 1 : 0;
    default:
        return 0;
    }
}

Amount Value::toAmount() const {
    switch (kind) {
    case Number:
        return amount;
    case Text:
        return Amount::parseOr(text, Amount());
    case Logical:
        return Amount::fromInt(logical ? 1 : 0);
    default:
        return Amount();
    }
}

double Value::toDouble() const {
    switch (kind) {
    case Number:
        return number;
    case Text:
        return text.trimmed().toDouble();
    case Logical:
        return logical ? 1 : 0;
    default:
        return 0;
    }
}

QString Value::toText() const {
    switch (kind) {
    case Number:
        if (double(amount.raw()) / double(Amount::kScale) != number && std::isfinite(number))
            return QString::number(number, 'g', 15);
        return amount.toShortestString();
    case Text:
        return text;
    case Date:
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    case Logical:
        return logical ? QStringLiteral("T") : QStringLiteral("F");
    default:
        return {};
    }
}

QVariant Value::toVariant() const {
    switch (kind) {
    case Number:
        if (amount.raw() % Amount::kScale == 0)
            return QVariant(qlonglong(amount.wholePart()));
        return QVariant(number);
    case Text:
        return QVariant(text);
    case Date:
        return QVariant(date);
    case Logical:
        return QVariant(logical);
    default:
        return {};
    }
}

// ---------------------------------------------------------------- ResultSet

namespace {

// Upper-case column name -> its first column.
QHash<QString, int> nameIndex(const QVector<Column>& columns) {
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
    count_ = layout_->recordLength > 0 ? records_.size() / layout_->recordLength : 0;
}

Value ResultSet::value(int row, int column) const {
    // A model asking past the rows gets a null, never a read out of bounds.
    if (row < 0 || row >= count_ || column < 0 || column >= columns_.size())
        return Value::null();
    if (!layout_)
        return rows_[row][column];
    const Field& f = layout_->fields[fields_[column]];
    return decodeField(f, layout_->level7,
                       records_.constData() + qsizetype(row) * layout_->recordLength);
}

bool ResultSet::moveTo(int row) {
    if (row < 0 || row >= count_)
        return false;
    current_ = row;
    return true;
}

bool ResultSet::locate(const QString& column, qint64 value) {
    const int c = fieldIndex(column);
    if (c < 0)
        throw Error(QStringLiteral("Coloana %1 nu exista in rezultat.").arg(column));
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
    if (eof())
        throw Error(QStringLiteral("Nu exista o inregistrare curenta."));
    return value(int(current_), c);
}

// ---------------------------------------------------------------- locks

namespace {

struct HeldLock {
    std::unique_ptr<FileLock> lock;
    TableLock::Mode mode = TableLock::Shared;
    int depth = 0;
};

// Locks this thread holds. flock() locks belong to an open file description,
// so a second lock on the same file from this thread would wait for itself;
// nested statements reuse the one already held instead. Other threads keep
// their own table and their own descriptors, so they exclude each other.
thread_local std::map<QString, HeldLock> heldLocks;

} // namespace

QString ResolveTable(const QString& tablePath) {
    const QFileInfo fi(tablePath);
    return PathIn(fi.absolutePath(), fi.fileName());
}

bool TableExists(const QString& tablePath) {
    return QFileInfo(ResolveTable(tablePath)).isFile();
}

QString TableLock::lockPathFor(const QString& tablePath) {
    return FileLock::sidecarFor(ResolveTable(tablePath));
}

TableLock::TableLock(const QString& tablePath, Mode mode) : key_(lockPathFor(tablePath)) {
    auto it = heldLocks.find(key_);
    if (it != heldLocks.end()) {
        if (it->second.mode == Shared && mode == Exclusive)
            throw Error(QStringLiteral("Tabela %1 este deschisa doar pentru citire.")
                            .arg(tableName(tablePath)));
        ++it->second.depth;
        return;
    }
    HeldLock held;
    held.mode = mode;
    held.depth = 1;
    try {
        held.lock = std::make_unique<FileLock>(key_, mode == Exclusive ? FileLock::Exclusive
                                                                       : FileLock::Shared);
    } catch (const Error&) {
        // A table on a read-only medium can still be read without a lock file.
        const QFileInfo folder(QFileInfo(key_).absolutePath());
        if (mode == Exclusive || folder.isWritable())
            throw;
    }
    heldLocks.emplace(key_, std::move(held));
}

TableLock::~TableLock() {
    auto it = heldLocks.find(key_);
    if (it != heldLocks.end() && --it->second.depth == 0)
        heldLocks.erase(it);
}

// ---------------------------------------------------------------- MAX cache

namespace {

struct MaxEntry {
    FileStamp stamp;
    QString column;
    qint64 value = 0;
};

QMutex maxMutex;
QHash<QString, MaxEntry>& maxCache() {
    static QHash<QString, MaxEntry> cache;
    return cache;
}

QString cacheKey(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

qint64 MaxInteger(const QString& tablePath, const QString& column) {
    TableLock lock(tablePath, TableLock::Shared);
    const QString path = ResolveTable(tablePath);
    DbfFile file(path, false);
    const QString key = cacheKey(path);
    const QString col = column.toUpper();
    const FileStamp now = file.stamp();
    {
        QMutexLocker guard(&maxMutex);
        auto it = maxCache().find(key);
        if (it != maxCache().end() && it->stamp == now && it->column == col)
            return it->value;
    }
    const int f = file.fieldIndex(col);
    if (f < 0)
        throw Error(QStringLiteral("Coloana %1 nu exista in tabela %2.").arg(col, tableName(path)));
    int64_t best = 0;
    bool any = false;
    file.scan([&](const char* rec, qint64) {
        if (rec[0] == '*')
            return true;
        int64_t raw;
        if (!file.decodeRaw(f, rec, &raw)) {
            const Value v = file.decode(f, rec);
            if (v.kind != Value::Number)
                return true;
            raw = v.amount.raw();
        }
        if (!any || raw > best)
            best = raw;
        any = true;
        return true;
    });
    const qint64 value = any ? best / Amount::kScale : 0;
    QMutexLocker guard(&maxMutex);
    maxCache().insert(key, {now, col, value});
    return value;
}

namespace {

// After a write of ours: keep the remembered maximum true for the new file state.
void afterWrite(const DbfFile& file, const FileStamp& before,
                const std::function<std::optional<qint64>(const QString& column, qint64 old)>& f) {
    QMutexLocker guard(&maxMutex);
    const QString key = cacheKey(file.path());
    auto it = maxCache().find(key);
    if (it == maxCache().end())
        return;
    if (!(it->stamp == before)) {
        maxCache().erase(it);
        return;
    }
    auto v = f(it->column, it->value);
    if (!v) {
        maxCache().erase(it);
        return;
    }
    it->value = *v;
    it->stamp = file.stamp();
}

void forgetMax(const QString& path) {
    QMutexLocker guard(&maxMutex);
    maxCache().remove(cacheKey(path));
}

// ---------------------------------------------------------------- executor

using sql::Condition;
using sql::Operand;
using sql::Statement;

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

// SQL LIKE: % any run, _ one character. Iterative with one backtrack point,
// so it stays linear in practice and never recurses.
bool like(QStringView text, QStringView pattern) {
    while (text.endsWith(u' '))
        text.chop(1);
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'_' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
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
            return like(l.toText(), r.toText());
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

QString resolvePath(const QString& table, const QString& folder) {
    QString path = table;
    if (QFileInfo(path).isRelative() && !folder.isEmpty())
        path = QDir(folder).filePath(path);
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".dbf");
    return ResolveTable(QFileInfo(path).absoluteFilePath());
}

ResultSet runSelect(Statement& st, const QString& path, const QHash<QString, Value>& params) {
    TableLock lock(path, TableLock::Shared);
    DbfFile file(path, false);
    Bound b{file, params};
    b.bind(st.where.get());

    const bool aggregate = std::any_of(st.items.begin(), st.items.end(), [](const auto& i) {
        return i.kind != sql::SelectItem::Star && i.kind != sql::SelectItem::ColumnItem;
    });
    QVector<Column> columns;
    QVector<int> fields;
    if (aggregate) {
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

void checkWritable(const std::vector<QString>& columns, const Bound& b, QVector<int>* out) {
    for (const QString& name : columns) {
        const int f = b.column(name);
        if (out->contains(f))
            throw Error(QStringLiteral("Coloana %1 apare de doua ori.").arg(name));
        out->append(f);
    }
}

int runInsert(Statement& st, const QString& path, const QHash<QString, Value>& params) {
    TableLock lock(path, TableLock::Exclusive);
    DbfFile file(path, true);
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

int runUpdate(Statement& st, const QString& path, const QHash<QString, Value>& params) {
    TableLock lock(path, TableLock::Exclusive);
    DbfFile file(path, true);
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

int runDelete(Statement& st, const QString& path, const QHash<QString, Value>& params) {
    TableLock lock(path, TableLock::Exclusive);
    DbfFile file(path, true);
    Bound b{file, params};
    b.bind(st.where.get());
    std::vector<qint64> hits;
    file.scan([&](const char* rec, qint64 index) {
        if (rec[0] != '*' && b.test(st.where.get(), rec))
            hits.push_back(index);
        return true;
    });
    for (qint64 index : hits)
        file.markDeleted(index);
    if (!hits.empty()) {
        file.finishWrite();
        forgetMax(path);
    }
    return int(hits.size());
}

int runCreate(Statement& st, const QString& path) {
    TableLock lock(path, TableLock::Exclusive);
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

} // namespace

// ---------------------------------------------------------------- Query

void Query::setNumber(const QString& name, Amount value) {
    params_.insert(name.toUpper(), Value::ofAmount(value));
}
void Query::setDouble(const QString& name, double value) {
    params_.insert(name.toUpper(), Value::ofDouble(value));
}
void Query::setInteger(const QString& name, qint64 value) {
    params_.insert(name.toUpper(), Value::ofInteger(value));
}
void Query::setText(const QString& name, const QString& value) {
    params_.insert(name.toUpper(), Value::ofText(value));
}
void Query::setDate(const QString& name, const QDate& value) {
    params_.insert(name.toUpper(), Value::ofDate(value));
}

ResultSet Query::open() const {
    Statement st = sql::parse(sql_);
    if (st.kind != Statement::Select)
        throw Error(
            QStringLiteral("Instructiunea nu intoarce inregistrari: %1").arg(sql_.left(200)));
    return runSelect(st, resolvePath(st.table, folder_), params_);
}

int Query::execute() const {
    Statement st = sql::parse(sql_);
    const QString path = resolvePath(st.table, folder_);
    switch (st.kind) {
    case Statement::Select:
        return runSelect(st, path, params_).recordCount();
    case Statement::Insert:
        return runInsert(st, path, params_);
    case Statement::Update:
        return runUpdate(st, path, params_);
    case Statement::Delete:
        return runDelete(st, path, params_);
    case Statement::Create:
        return runCreate(st, path);
    }
    return 0;
}

// ---------------------------------------------------------------- pack

void PackTable(const QString& tablePath) {
    const QString path = ResolveTable(tablePath);
    TableLock lock(path, TableLock::Exclusive);
    DbfFile file(path, false);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Nu pot comprima tabela %1.").arg(tableName(path)));
    QByteArray header = file.headerBytes();
    if (!out.write(header))
        throw Error(QStringLiteral("Nu pot comprima tabela %1.").arg(tableName(path)));
    quint32 kept = 0;
    QByteArray chunk;
    auto flushChunk = [&]() {
        if (!chunk.isEmpty() && out.write(chunk) != chunk.size())
            throw Error(QStringLiteral("Nu pot comprima tabela %1.").arg(tableName(path)));
        chunk.clear();
    };
    file.scan([&](const char* rec, qint64) {
        if (rec[0] != '*') {
            chunk.append(rec, file.recordLength());
            ++kept;
            if (chunk.size() >= (1 << 20))
                flushChunk();
        }
        return true;
    });
    chunk.append(char(0x1A));
    flushChunk();
    // The count goes in last, once every kept row is written.
    char count[4];
    for (int i = 0; i < 4; ++i)
        count[i] = char((kept >> (8 * i)) & 0xFF);
    if (!out.seek(4) || out.write(count, 4) != 4 || !out.flush() || ::fsync(out.handle()) != 0 ||
        !out.commit())
        throw Error(QStringLiteral("Nu pot comprima tabela %1.").arg(tableName(path)));
    forgetMax(path);
}

} // namespace corvalis::engine
