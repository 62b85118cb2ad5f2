// Table locks (flock() on a sidecar file beside the table) and finding a
// table's file by name without regard to case.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace corvalis::engine {

// Holds the OS lock of a table across several statements of this thread
// (read the highest id, then insert). Statements of the same thread on that
// table run inside it; a statement that writes while only a shared lock is
// held raises. A lock only locks: it neither commits nor rolls back. Whoever
// takes a lock first plays back a change that a killed process left half
// done (see Journal.h).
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

class Transaction;

// One change of one table made of several statements, all or nothing. It
// holds the table's exclusive lock from its construction to its end, and a
// statement joins it only when it is handed over (Query::execute(batch),
// Query::open(batch), MaxInteger(..., &batch)); a statement of this thread on
// the same table without it is refused, as is a second batch on it.
//
// commit() makes every write visible and durable at once; when it cannot
// (disk full) it raises Error and the table is as it was before the batch.
// A batch that ends without commit() (an error, an early return) is rolled
// back: the destructor never commits and never raises. A single statement
// without a batch makes its own and commits it before it returns.
class Batch {
public:
    explicit Batch(const QString& tablePath);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    void commit();
    // The table's file (resolved, any case).
    const QString& table() const { return table_; }
    Transaction& change() { return *change_; }

private:
    QString table_;
    std::unique_ptr<TableLock> lock_;
    std::unique_ptr<Transaction> change_;
    bool ended_ = false;
};

// Raises Error when this thread's batch holds `tablePath`: a statement on it
// must be handed the batch.
void RefuseOutsideBatch(const QString& tablePath);
// Raises Error when `batch` is not a change of the table at `tablePath`.
void RequireBatchOf(const Batch& batch, const QString& tablePath);
// How a statement on `tablePath` is guarded: inside `batch` (which must be the
// table's) it needs no lock of its own; without one it takes `lock` in `mode`,
// refused while this thread's batch holds the table.
void GuardStatement(std::optional<TableLock>& lock, const QString& tablePath, TableLock::Mode mode,
                    const Batch* batch);

// The existing file of a table path, found without regard to case; the path
// itself when none exists.
QString ResolveTable(const QString& tablePath);
bool TableExists(const QString& tablePath);

} // namespace corvalis::engine
