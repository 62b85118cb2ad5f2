// An advisory OS lock (flock) held for the lifetime of the object. Used around
// read-modify-write of files that several processes or workstations share.
#pragma once

#include <QString>

namespace corvalis {

class FileLock {
public:
    enum Mode { Shared, Exclusive };
    // Opens (creating when missing) `path` and waits for the lock. Raises Error
    // when the file cannot be opened or locked.
    FileLock(const QString& path, Mode mode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // The lock file that guards `file`: a hidden file beside it, so the file
    // itself can still be replaced by rename while others wait.
    static QString sidecarFor(const QString& file);

private:
    int fd_ = -1;
};

} // namespace corvalis
