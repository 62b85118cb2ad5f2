// The two file operations a restore commits with, behind a seam
// so tests can make one fail half-way and check that everything is put back.
#pragma once

#include <QFile>
#include <QString>

namespace corvalis {

class FileOps {
public:
    virtual ~FileOps() = default;
    // Moves a file; false when `to` exists or the move fails. Across devices
    // this copies and removes the source (QFile::rename does so).
    virtual bool rename(const QString& from, const QString& to) { return QFile::rename(from, to); }
    // Copies a file; false when `to` exists or the copy fails.
    virtual bool copy(const QString& from, const QString& to) { return QFile::copy(from, to); }

    static FileOps& real() {
        static FileOps ops;
        return ops;
    }
};

// Moves files and remembers each move, so that a failure part-way through a
// multi-file change can put every file back where it was. Unless commit() was
// called, the destructor rolls back.
class MoveJournal {
public:
    explicit MoveJournal(FileOps& ops = FileOps::real()) : ops_(ops) {}
    ~MoveJournal() {
        if (!committed_)
            rollback();
    }
    MoveJournal(const MoveJournal&) = delete;
    MoveJournal& operator=(const MoveJournal&) = delete;

    // Moves `from` to `to`; raises Error (nothing moved) when that fails.
    void move(const QString& from, const QString& to);
    void commit() { committed_ = true; }
    // Moves everything back, newest first. Returns the files that could not be
    // put back (they are at their new place).
    QStringList rollback();

private:
    struct Move {
        QString from, to;
    };
    FileOps& ops_;
    QList<Move> moves_;
    bool committed_ = false;
};

} // namespace corvalis
