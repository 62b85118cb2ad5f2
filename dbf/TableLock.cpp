// Table locks held by this thread, and finding a table file by name.
#include "dbf/TableLock.h"

#include "core/Error.h"
#include "core/FileLock.h"
#include "core/Helpers.h"
#include "dbf/DbfFile.h"

#include <QFileInfo>

#include <map>
#include <memory>

namespace corvalis::engine {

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

} // namespace corvalis::engine
