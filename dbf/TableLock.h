// Table locks (flock() on a sidecar file beside the table) and finding a
// table's file by name without regard to case.
#pragma once

#include <QString>

namespace corvalis::engine {

// Holds the lock of a table across several statements of this thread (read the
// highest id, then insert). Statements of the same thread on that table run
// inside it; a statement that writes while only a shared lock is held raises.
class TableLock {
public:
    enum Mode { Shared, Exclusive };
    TableLock(const QString& tablePath, Mode mode);
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // The lock file that guards a table (one per table name, whatever its case).
    static QString lockPathFor(const QString& tablePath);

private:
    QString key_;
};

// The existing file of a table path, found without regard to case; the path
// itself when none exists.
QString ResolveTable(const QString& tablePath);
bool TableExists(const QString& tablePath);

} // namespace corvalis::engine
