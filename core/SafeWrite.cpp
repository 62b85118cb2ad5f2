/*
 * Replaces files whole without risking their old contents: bytes go to a hidden temporary file
 * beside the target, are synced, and are then renamed over it. Every low-level write and sync
 * first asks an optional process-wide fault hook how many bytes may go, so tests can simulate a
 * full disk or a kill at a chosen step. SafeFile is the QIODevice form: open(), then writes, then
 * commit(). A failure anywhere removes the temporary file and raises Error with the reason from
 * WriteFailureReason. CommitFile and WriteFileSafely build on the same steps, and the leftover
 * helpers clear temporary files a killed process left behind.
 */
#include "core/SafeWrite.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalis {

namespace io {
namespace {

// The release store in setFaultHook pairs with the acquire load in allowed(). A hook installed on
// one thread is therefore seen fully built by writers on another.
std::atomic<FaultHook*> hook{nullptr};

// How many of `length` bytes the test hook lets through (all without one).
qint64 allowed(qint64 length) {
    FaultHook* h = hook.load(std::memory_order_acquire);
    if (!h)
        return length;
    // Clamped to [0, length]: a negative answer writes nothing, and an oversized one writes
    // everything.
    return std::clamp<qint64>(h->allow(length), 0, length);
}

} // namespace

void setFaultHook(FaultHook* h) {
    hook.store(h, std::memory_order_release);
}

// Writes `length` bytes at `offset` (the file position when `offset` is
// negative), retrying short writes; the fault hook may cut it short as a
// full disk would.
bool writeAt(int fd, const char* data, qint64 length, qint64 offset) {
    const qint64 may = allowed(length);
    qint64 done = 0;
    while (done < may) {
        const size_t size = size_t(may - done);
        // With an offset, each retry writes at offset + done, so it continues right after the
        // bytes already written. Without an offset, the file position advances by itself.
        const ssize_t n = offset < 0 ? ::write(fd, data + done, size)
                                     : ::pwrite(fd, data + done, size, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    // A cut made by the hook looks like a full disk. For example, length 100 with the hook
    // allowing 60 writes 60 bytes and returns false with ENOSPC.
    if (may < length) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

bool writeAll(int fd, const char* data, qint64 length) {
    return writeAt(fd, data, length, -1);
}

bool pwriteAll(int fd, const char* data, qint64 length, qint64 offset) {
    return writeAt(fd, data, length, offset);
}

void checkpoint() {
    // Length 0 only gives the hook its chance to stop the process before the next step.
    allowed(0);
}

bool sync(int fd) {
    allowed(0);
    return ::fdatasync(fd) == 0;
}

bool syncFileSystem(int fd) {
    allowed(0);
    return ::syncfs(fd) == 0;
}

} // namespace io

QString WriteFailureReason(int code) {
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("discul este plin");
    case EROFS:
    case EACCES:
    case EPERM:
        return QStringLiteral("fisierul sau directorul nu poate fi scris (doar citire sau fara "
                              "drept de scriere)");
    default:
        // Any other code gets the system's text in the local encoding.
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

namespace {

// Syncing the folder makes a preceding rename survive a crash, not just the file's data.
void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Best effort: some file systems refuse to sync a folder.
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

SafeFile::SafeFile(QString target, QString failText)
    : target_(QFileInfo(target).absoluteFilePath()), failText_(std::move(failText)) {
    if (failText_.isEmpty())
        failText_ = QStringLiteral("Nu pot scrie fisierul %1").arg(target_);
}

SafeFile::~SafeFile() {
    if (!committed_)
        discard();
}

void SafeFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(QFile::encodeName(temp_).constData());
        // Clearing the name makes a second discard, from fail() and then the destructor, do
        // nothing more.
        temp_.clear();
    }
    if (QIODevice::isOpen())
        QIODevice::close();
}

void SafeFile::fail(int code) {
    discard();
    throw Error(failText_ + QStringLiteral(": ") + WriteFailureReason(code) + u'.');
}

void RefuseSpecialTarget(const QString& target, const QString& failText) {
    // The name itself, and what a link there leads to: a rename would put a
    // regular file in place of a device node or a FIFO, and a folder is never
    // a file's target.
    struct stat st {};
    const QByteArray native = QFile::encodeName(target);
    // A missing target leaves st zeroed, so it counts as neither special nor a link, and a new
    // file may be created.
    bool special =
        ::lstat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
    // A link is followed. A dangling link fails stat() and is not refused.
    if (!special && S_ISLNK(st.st_mode) && ::stat(native.constData(), &st) == 0)
        special = !S_ISREG(st.st_mode);
    if (special)
        throw Error((failText.isEmpty() ? QStringLiteral("Nu pot scrie fisierul %1").arg(target)
                                        : failText) +
                    QStringLiteral(": nu este un fisier obisnuit (este un dosar, un "
                                   "dispozitiv, un canal sau un soclu)."));
}

void SafeFile::open() {
    RefuseSpecialTarget(target_, failText_);
    const QFileInfo fi(target_);
    // The hidden name sits in the target's own folder, so the final rename stays on one file
    // system. mkostemp replaces the six X's with letters and digits, which is the shape
    // IsSafeFileLeftover matches.
    QByteArray pattern = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") +
                                           fi.fileName() + QStringLiteral(".tmp-XXXXXX"));
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        fail(errno);
    temp_ = QFile::decodeName(pattern);
    // The new file keeps the old one's permissions; a new one gets the usual 0666 & ~umask.
    struct stat st;
    mode_t mode;
    if (::stat(QFile::encodeName(target_).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is restored at once. With umask 022, for
        // example, the new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
    // Unbuffered, so every write() reaches writeData at once and a failure shows up on that call.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    error_ = 0;
}

qint64 SafeFile::writeData(const char* data, qint64 length) {
    if (fd_ < 0 || error_ != 0)
        return -1;
    if (!io::writeAll(fd_, data, length)) {
        // The first errno is kept, and every later write returns -1. commit() therefore fails even
        // when the caller ignored a short write.
        error_ = errno;
        // Writers that word their own message read the reason from here.
        setErrorString(WriteFailureReason(error_));
        return -1;
    }
    return length;
}

void SafeFile::writeOrThrow(const QByteArray& bytes) {
    // The temporary file is made lazily when the caller did not call open().
    if (fd_ < 0)
        open();
    if (write(bytes) != bytes.size())
        fail(error_ != 0 ? error_ : EIO);
}

void SafeFile::commit() {
    if (fd_ < 0)
        fail(EBADF);
    if (error_ != 0)
        fail(error_);
    if (!io::sync(fd_))
        fail(errno);
    const int fd = fd_;
    // fd_ is cleared before close(), so a failing close is not closed again by discard(), which
    // then only removes the temporary file.
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(target_).constData()) != 0)
        fail(errno);
    // Set only after the rename succeeded, so the destructor no longer deletes anything.
    committed_ = true;
    temp_.clear();
    QIODevice::close();
    syncFolder(QFileInfo(target_).absolutePath());
}

void CommitFile(const QString& temp, const QString& target, const QString& failText) {
    const QByteArray nativeTemp = QFile::encodeName(temp);
    // Even a refused target costs the caller its temporary file, as every later failure does.
    try {
        RefuseSpecialTarget(target, failText);
    } catch (const Error&) {
        ::unlink(nativeTemp.constData());
        throw;
    }
    auto fail = [&](int code) {
        ::unlink(nativeTemp.constData());
        throw Error(failText + QStringLiteral(": ") + WriteFailureReason(code) + u'.');
    };
    const int fd = ::open(nativeTemp.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    if (!io::sync(fd)) {
        // errno is saved before close(), which could overwrite it.
        const int code = errno;
        ::close(fd);
        fail(code);
    }
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(nativeTemp.constData(), QFile::encodeName(target).constData()) != 0)
        fail(errno);
    syncFolder(QFileInfo(target).absolutePath());
}

void WriteFileSafely(const QString& path, const QByteArray& bytes, const QString& failText) {
    SafeFile file(path, failText);
    // open() runs first, so a refused target raises before any bytes are written.
    file.open();
    file.writeOrThrow(bytes);
    file.commit();
}

bool IsSafeFileLeftover(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.tmp-[A-Za-z0-9]{6}$"));
    return pattern.match(fileName).hasMatch();
}

void RemoveSafeFileLeftovers(const QString& target) {
    const QFileInfo fi(target);
    // The prefix limits removal to this target's leftovers. For "/d/Corvalis.set" it removes
    // ".Corvalis.set.tmp-a1B2c3" but not ".Local.set.tmp-a1B2c3". QDir::Hidden is needed because
    // the names start with a dot.
    const QString prefix = QStringLiteral(".") + fi.fileName() + QStringLiteral(".tmp-");
    QDir dir(fi.absolutePath());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(prefix) && IsSafeFileLeftover(name))
            dir.remove(name);
}

} // namespace corvalis
