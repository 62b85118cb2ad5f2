// Table locks (flock() on a sidecar file beside the table) and finding a
// table's file by name without regard to case.
#pragma once

#include <QString>

namespace corvalis::engine {

// Holds the lock of a table across several statements of this thread (read the
// highest id, then insert). Statements of the same thread on that table run
// inside it; a statement that writes while only a shared lock is held raises.
//
// The outermost exclusive lock of a thread makes its statements one change:
// when it is released normally every write becomes visible at once (commit);
// when it is released by an exception, or the process dies, none does. The
// commit can fail (disk full): the destructor then raises Error, after the
// table was put back as it was. Whoever takes a lock first plays back a
// change that a killed process left half done (see Journal.h).
class TableLock {
public:
    enum Mode { Shared, Exclusive };
    TableLock(const QString& tablePath, Mode mode);
    ~TableLock() noexcept(false);
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // The lock file that guards a table (one per table name, whatever its case).
    static QString lockPathFor(const QString& tablePath);

private:
    QString key_;
    int exceptions_ = 0; // exceptions in flight when the lock was taken
};

class Transaction;
// The change this thread has in progress on the table at `resolvedPath` (held
// under an exclusive TableLock); nullptr when none.
Transaction* CurrentTransaction(const QString& resolvedPath);

// The existing file of a table path, found without regard to case; the path
// itself when none exists.
QString ResolveTable(const QString& tablePath);
bool TableExists(const QString& tablePath);

} // namespace corvalis::engine
