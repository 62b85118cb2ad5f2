// Writing files so that a failure never costs the old contents.
//
// Every file the program writes whole (settings files, archives, accounts,
// reports, templates, tables made anew) goes through SafeFile: the bytes go to
// a temporary file beside the target, are written, checked, flushed to disk
// with fdatasync and only then renamed over the target. On any error the
// temporary file is removed, the old file stays as it was and Error is raised
// with the Romanian reason (disk full, read-only, no permission).
//
// The low-level writes of the table engine go through io::write/io::pwrite as
// well, so tests can make the disk "fill up" after N bytes or stop the process
// at the Nth write (io::setFaultHook).
#pragma once

#include <QIODevice>
#include <QString>

#include <sys/types.h>

namespace corvalis {

namespace io {

// Test seam. Before each write or sync the hook is told how many bytes are
// about to go (0 for a sync) and returns how many may: all of them for a
// normal write, fewer for a short write that then fails with ENOSPC. It may
// also end the process there (kill tests).
class FaultHook {
public:
    virtual ~FaultHook() = default;
    virtual qint64 allow(qint64 bytes) = 0;
};
// Installs `hook` for the whole process (nullptr removes it). Not owned.
void setFaultHook(FaultHook* hook);

// write()/pwrite() that retry on EINTR and short writes; false with errno set
// when not every byte was written.
bool writeAll(int fd, const char* data, qint64 length);
bool pwriteAll(int fd, const char* data, qint64 length, qint64 offset);
// fdatasync(); false with errno set on failure.
bool sync(int fd);
// syncfs(): every file written on the file system holding `fd` reaches the
// disk in one call (a batch of many small files, synced once). False with
// errno set on failure.
bool syncFileSystem(int fd);
// Tells the hook that a step of a multi-file change (a rename) comes next.
void checkpoint();

} // namespace io

// The user's reason for a failed write: disk full, read-only or no
// permission, else the system's text for `code` (an errno value).
QString WriteFailureReason(int code);

// Raises Error (`failText`, else "Nu pot scrie fisierul <target>", then the
// reason) when `target` is a folder, a device node, a FIFO or a socket, or a
// link to one: an output never replaces or writes into such an entry.
// SafeFile and CommitFile check it themselves; windows and commands call it
// before they start work that ends in writing `target`.
void RefuseSpecialTarget(const QString& target, const QString& failText = {});

class SafeFile : public QIODevice {
public:
    // `failText` starts every error message (e.g. "Nu pot scrie fisierul de
    // setari /d/Corvalis.set"); the reason follows after ": ". By default it
    // names the target.
    explicit SafeFile(QString target, QString failText = {});
    // Removes the temporary file unless commit() succeeded.
    ~SafeFile() override;

    // Creates the temporary file beside the target. Raises Error.
    void open();
    // Checks that every write succeeded, flushes to disk, renames over the
    // target and flushes the folder. Raises Error; the old file then stays and
    // the temporary file is gone.
    void commit();
    // Writes all of `bytes`; raises Error (and removes the temporary file).
    void writeOrThrow(const QByteArray& bytes);

    const QString& target() const { return target_; }
    const QString& tempPath() const { return temp_; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    // QIODevice's open(mode) is not for this file: open() above makes the
    // temporary file. Named here so it is neither hidden nor callable.
    using QIODevice::open;
    [[noreturn]] void fail(int code);
    void discard();

    QString target_;
    QString failText_;
    QString temp_;
    int fd_ = -1;
    int error_ = 0; // first errno of a failed write; sticky
    bool committed_ = false;
};

// The last step for a file another writer produced at `temp` (e.g. a library
// that saves by name): flushes it to disk and renames it over `target`, every
// result checked. On failure `temp` is removed, `target` is untouched and
// Error is raised (`failText`: the reason follows after ": ").
void CommitFile(const QString& temp, const QString& target, const QString& failText);

// Writes `bytes` as the whole new content of `path` through SafeFile.
void WriteFileSafely(const QString& path, const QByteArray& bytes, const QString& failText = {});

// The temporary files SafeFile leaves when the process is killed mid-write
// match this pattern (".<name>.tmp-XXXXXX" beside the target).
bool IsSafeFileLeftover(const QString& fileName);
// Removes such leftovers of `target` from its folder.
void RemoveSafeFileLeftovers(const QString& target);

} // namespace corvalis
