// Table locks held by this thread, and finding a table file by name.
#include "dbf/TableLock.h"

#include "core/Error.h"
#include "core/FileLock.h"
#include "core/Helpers.h"
#include "core/SafeWrite.h"
#include "dbf/DbfFile.h"
#include "dbf/Journal.h"

#include <QFileInfo>

#include <cerrno>
#include <map>
#include <memory>

namespace corvalis::engine {

namespace {

struct HeldLock {
    std::unique_ptr<FileLock> lock;
    TableLock::Mode mode = TableLock::Shared;
    int depth = 0;
    bool batch = false; // a Batch holds it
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
    const QString table = ResolveTable(tablePath);
    const QString journal = JournalPathFor(table);
    const QFileInfo folder(QFileInfo(key_).absolutePath());
    auto take = [&](Mode m) -> std::unique_ptr<FileLock> {
        try {
            return std::make_unique<FileLock>(key_, m == Exclusive ? FileLock::Exclusive
                                                                   : FileLock::Shared);
        } catch (const Error&) {
            if (folder.isWritable())
                throw;
            // A table on a read-only medium can still be read without a lock file.
            if (m == Exclusive)
                throw Error(QStringLiteral("Nu pot scrie in tabela %1: %2.")
                                .arg(tableName(table), WriteFailureReason(EACCES)));
            return nullptr;
        }
    };
    HeldLock held;
    held.mode = mode;
    held.depth = 1;
    held.lock = take(mode);
    // A change a killed writer left half done is played back before anything
    // is read, under the exclusive lock (a reader trades its lock for it).
    while (QFileInfo::exists(journal)) {
        if (mode == Exclusive) {
            RecoverTable(table);
            break;
        }
        held.lock.reset();
        {
            auto exclusive = take(Exclusive);
            RecoverTable(table);
        }
        held.lock = take(Shared);
    }
    heldLocks.emplace(key_, std::move(held));
}

TableLock::~TableLock() {
    auto it = heldLocks.find(key_);
    if (it == heldLocks.end() || --it->second.depth > 0)
        return;
    heldLocks.erase(it);
}

namespace {

HeldLock* heldBatch(const QString& tablePath) {
    if (heldLocks.empty())
        return nullptr;
    auto it = heldLocks.find(TableLock::lockPathFor(tablePath));
    return it != heldLocks.end() && it->second.batch ? &it->second : nullptr;
}

} // namespace

void RefuseOutsideBatch(const QString& tablePath) {
    if (heldBatch(tablePath))
        throw Error(QStringLiteral("Tabela %1 are o modificare in curs; instructiunea trebuie sa "
                                   "faca parte din ea.")
                        .arg(tableName(ResolveTable(tablePath))));
}

void RequireBatchOf(const Batch& batch, const QString& tablePath) {
    if (TableLock::lockPathFor(tablePath) != TableLock::lockPathFor(batch.table()))
        throw Error(QStringLiteral("Instructiunea pe tabela %1 nu face parte din modificarea "
                                   "tabelei %2.")
                        .arg(tableName(ResolveTable(tablePath)), tableName(batch.table())));
}

void GuardStatement(std::optional<TableLock>& lock, const QString& tablePath, TableLock::Mode mode,
                    const Batch* batch) {
    if (batch) {
        RequireBatchOf(*batch, tablePath);
        return;
    }
    RefuseOutsideBatch(tablePath);
    lock.emplace(tablePath, mode);
}

Batch::Batch(const QString& tablePath) : table_(ResolveTable(tablePath)) {
    RefuseOutsideBatch(table_);
    lock_ = std::make_unique<TableLock>(table_, TableLock::Exclusive);
    heldBatch(table_); // (looked up below once marked)
    heldLocks[TableLock::lockPathFor(table_)].batch = true;
    change_ = std::make_unique<Transaction>(table_);
}

Batch::~Batch() {
    if (!ended_)
        change_->rollback();
    if (HeldLock* held = heldBatch(table_))
        held->batch = false;
}

void Batch::commit() {
    if (ended_)
        throw Error(
            QStringLiteral("Modificarea tabelei %1 s-a incheiat deja.").arg(tableName(table_)));
    ended_ = true;
    try {
        change_->commit();
    } catch (...) {
        change_->rollback();
        throw;
    }
}

} // namespace corvalis::engine
