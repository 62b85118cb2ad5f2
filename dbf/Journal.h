// All-or-nothing changes of a table. Internal to the engine.
//
// Every write runs inside the outermost exclusive TableLock of its thread;
// that lock carries a Transaction. Appended records are written past the
// header's record count and become visible only when the count is written at
// commit (the commit point of an append). The first change to an existing
// record (update, delete flag) first saves the table's header and the
// record's old bytes to a rollback journal beside the table, flushed to disk
// before the table is touched; commit flushes the table and removes the
// journal (the commit point of a change in place). A journal left behind by a
// killed process is played back by the next opener, under the exclusive
// lock, before anything is read. Byte layout of the journal: FORMAT.md.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

namespace corvalis::engine {

class Transaction {
public:
    explicit Transaction(QString tablePath);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // The record count this thread sees (the header's plus pending appends);
    // -1 before the first write.
    qint64 count() const { return count_; }

    // Called by the table file before its first write: remembers the table's
    // committed state (header bytes and size).
    void begin(int fd, const QByteArray& header, qint64 fileSize, int recordLength);
    // Saves the old bytes of records below the committed count that are not
    // saved yet; read from `fd`. Raises Error; the table is untouched then.
    void protect(int fd, const qint64* indexes, qsizetype n);
    void appended(qint64 newCount) { count_ = newCount; }

    // Makes every change visible and durable. Raises Error (then call rollback()).
    void commit();
    // Puts the table back as it was at begin(). Never raises.
    void rollback() noexcept;
    bool changed() const { return started_; }

private:
    QString path_;
    QString journal_;
    bool started_ = false;
    QByteArray header_;
    qint64 size_ = 0;
    char tail_ = 0; // the file's last byte (the end mark an append overwrites)
    bool hasTail_ = false;
    qint64 committedCount_ = 0;
    qint64 count_ = -1;
    int headerLength_ = 0;
    int recordLength_ = 0;
    int journalFd_ = -1;
    qint64 journalEnd_ = 0;
    quint64 chain_ = 0; // checksum of the journal's last block, seed of the next
    QSet<qint64> saved_;
};

// The rollback journal's file beside the table (".<table file name>.journal").
QString JournalPathFor(const QString& tablePath);
// Plays back and removes a journal left by a killed writer. The caller holds
// the table's exclusive lock. Raises Error when the table cannot be repaired.
void RecoverTable(const QString& tablePath);

} // namespace corvalis::engine
