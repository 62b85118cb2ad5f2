/*
 * Opens the lock file in the constructor and takes flock on it; the destructor unlocks and closes
 * it.
 */
#include "core/FileLock.h"

#include "core/Error.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvalis {

FileLock::FileLock(const QString& path, Mode mode) {
    const QByteArray native = QFile::encodeName(path);
    fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw Error(QStringLiteral("Nu pot bloca fisierul %1.").arg(path));
    int rc;
    // Retried when a signal interrupts the wait (EINTR); any other failure falls through to the
    // error.
    do {
        rc = ::flock(fd_, mode == Exclusive ? LOCK_EX : LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd_);
        fd_ = -1;
        throw Error(QStringLiteral("Nu pot bloca fisierul %1.").arg(path));
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

QString FileLock::sidecarFor(const QString& file) {
    QFileInfo fi(file);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".lock");
}

} // namespace corvalis
