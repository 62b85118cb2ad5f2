// The remembered highest id of a table, kept true across our own writes.
#include "dbf/MaxCache.h"

#include "core/Error.h"
#include "dbf/DbfFile.h"
#include "dbf/TableLock.h"

#include <optional>

#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace corvalis::engine {

namespace {

// One remembered maximum per table; it holds only while stamp equals the file's current stamp and
// column matches, and a lookup of another column replaces it, so only one column per table is
// kept.
struct MaxEntry {
    FileStamp stamp;
    QString column;
    qint64 value = 0;
};

QMutex maxMutex;
// Function-local static, built on first use; every read or change of it happens with maxMutex
// held.
QHash<QString, MaxEntry>& maxCache() {
    static QHash<QString, MaxEntry> cache;
    return cache;
}

// Absolute path, so different relative spellings of one table share one entry.
QString cacheKey(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

qint64 MaxInteger(const QString& tablePath, const QString& column, Batch* batch) {
    std::optional<TableLock> lock;
    GuardStatement(lock, tablePath, TableLock::Shared, batch);
    const QString path = ResolveTable(tablePath);
    DbfFile file(path, false, batch ? &batch->change() : nullptr);
    const QString key = cacheKey(path);
    const QString col = column.toUpper();
    const FileStamp now = file.stamp();
    {
        // The mutex is held only for the lookup, not for the scan; two threads that both miss scan
        // separately, and the later insert wins.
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
        // The first counted row always sets best, so a table whose values are all negative still
        // gets its true maximum.
        if (!any || raw > best)
            best = raw;
        any = true;
        return true;
    });
    // No counted row gives 0; dividing the scaled raw value by kScale drops the fraction.
    const qint64 value = any ? best / Amount::kScale : 0;
    QMutexLocker guard(&maxMutex);
    maxCache().insert(key, {now, col, value});
    return value;
}

// After a write of ours: keep the remembered maximum true for the new file state.
void afterWrite(const DbfFile& file, const FileStamp& before,
                const std::function<std::optional<qint64>(const QString& column, qint64 old)>& f) {
    QMutexLocker guard(&maxMutex);
    const QString key = cacheKey(file.path());
    auto it = maxCache().find(key);
    if (it == maxCache().end())
        return;
    // The entry describes another file state than the one this write started from, so it cannot be
    // carried forward.
    if (!(it->stamp == before)) {
        maxCache().erase(it);
        return;
    }
    // f runs with maxMutex held; a QMutex is not recursive, so f must not call back into this
    // cache.
    auto v = f(it->column, it->value);
    if (!v) {
        maxCache().erase(it);
        return;
    }
    it->value = *v;
    it->stamp = file.stamp();
}

void restampMax(const QString& path, const FileStamp& before, const FileStamp& after) {
    QMutexLocker guard(&maxMutex);
    auto it = maxCache().find(cacheKey(path));
    if (it != maxCache().end() && it->stamp == before)
        it->stamp = after;
}

void forgetMax(const QString& path) {
    QMutexLocker guard(&maxMutex);
    maxCache().remove(cacheKey(path));
}

} // namespace corvalis::engine
