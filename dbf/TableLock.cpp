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
#include <exception>
#include <map>
#include <memory>

namespace corvalis::engine {

namespace {

struct HeldLock {
    std::unique_ptr<FileLock> lock;
    TableLock::Mode mode = TableLock::Shared;
    int depth = 0;
    std::unique_ptr<Transaction> change; // exclusive locks only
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
    if (mode == Exclusive)
        held.change = std::make_unique<Transaction>(table);
    exceptions_ = std::uncaught_exceptions();
    heldLocks.emplace(key_, std::move(held));
}

TableLock::~TableLock() noexcept(false) {
    auto it = heldLocks.find(key_);
    if (it == heldLocks.end() || --it->second.depth > 0)
        return;
    std::unique_ptr<Transaction> change = std::move(it->second.change);
    std::unique_ptr<FileLock> lock = std::move(it->second.lock);
    heldLocks.erase(it);
    if (!change)
        return;
    if (std::uncaught_exceptions() > exceptions_) {
        change->rollback();
        return;
    }
    try {
        change->commit();
    } catch (...) {
        change->rollback();
        throw;
    }
}

Transaction* CurrentTransaction(const QString& resolvedPath) {
    if (heldLocks.empty())
        return nullptr;
    auto it = heldLocks.find(FileLock::sidecarFor(resolvedPath));
    return it == heldLocks.end() ? nullptr : it->second.change.get();
}

} // namespace corvalis::engine
