#include "dbf/Journal.h"

#include "core/Error.h"
#include "core/SafeWrite.h"
#include "dbf/DbfFile.h"
#include "dbf/MaxCache.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvalis::engine {
namespace {

constexpr char kMagic[9] = "CVJRNL01";
constexpr int kFixedHead = 32; // magic, lengths, size, count

void put32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}
void put64(char* p, quint64 v) {
    for (int i = 0; i < 8; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}
quint32 get32(const char* p) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    return v;
}
quint64 get64(const char* p) {
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

// FNV-1a, 64 bits: enough to tell a torn or never-written block from a whole one.
quint64 checksum(const char* p, qsizetype n) {
    quint64 h = 1469598103934665603ULL;
    for (qsizetype i = 0; i < n; ++i) {
        h ^= quint8(p[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

void appendChecksum(QByteArray& block, qsizetype from) {
    char sum[8];
    put64(sum, checksum(block.constData() + from, block.size() - from));
    block.append(sum, 8);
}

bool preadAll(int fd, char* into, qint64 length, qint64 offset) {
    qint64 done = 0;
    while (done < length) {
        const ssize_t r = ::pread(fd, into + done, size_t(length - done), off_t(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += r;
    }
    return true;
}

void syncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

FileStamp stampOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Playback writes only put back bytes the file held before, so they need no
// new room on the disk; they bypass the test's fault hook.
bool restore(int fd, const char* data, qint64 length, qint64 offset) {
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

[[noreturn]] void writeFailed(const QString& path, int code) {
    throw Error(QStringLiteral("Nu pot scrie in tabela %1: %2.")
                    .arg(tableName(path), WriteFailureReason(code)));
}

} // namespace

QString JournalPathFor(const QString& tablePath) {
    const QFileInfo fi(tablePath);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".journal");
}

void RecoverTable(const QString& tablePath) {
    const QString journal = JournalPathFor(tablePath);
    const QByteArray nativeJournal = QFile::encodeName(journal);
    const int jfd = ::open(nativeJournal.constData(), O_RDONLY | O_CLOEXEC);
    if (jfd < 0)
        return; // nothing left to repair
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeJournal{jfd};
    const auto cannot = [&] {
        throw Error(QStringLiteral("Tabela %1 are o modificare neterminata care nu poate fi "
                                   "anulata: fisierul sau directorul nu poate fi scris.")
                        .arg(tableName(tablePath)));
    };
    char fixed[kFixedHead];
    bool valid = preadAll(jfd, fixed, kFixedHead, 0) && std::memcmp(fixed, kMagic, 8) == 0;
    const qint64 headerLength = valid ? qint64(get32(fixed + 8)) : 0;
    const qint64 recordLength = valid ? qint64(get32(fixed + 12)) : 0;
    const qint64 size = valid ? qint64(get64(fixed + 16)) : 0;
    valid = valid && headerLength >= 32 && headerLength <= 0xFFFF && recordLength >= 1 &&
            recordLength <= 0xFFFF;
    QByteArray head;
    if (valid) {
        head.resize(kFixedHead + headerLength + 8);
        valid = preadAll(jfd, head.data(), head.size(), 0) &&
                checksum(head.constData(), kFixedHead + headerLength) ==
                    get64(head.constData() + kFixedHead + headerLength);
    }
    // A journal whose head is not whole was being written when the writer
    // stopped: the table itself was not touched yet.
    if (valid) {
        const int tfd = ::open(QFile::encodeName(tablePath).constData(), O_RDWR | O_CLOEXEC);
        if (tfd < 0)
            cannot();
        struct Closer closeTable {
            tfd
        };
        const qint64 tableHeader =
            qint64(quint8(head[kFixedHead + 8])) | qint64(quint8(head[kFixedHead + 9])) << 8;
        QByteArray entry(8 + recordLength + 8, '\0');
        for (qint64 at = head.size();; at += entry.size()) {
            if (!preadAll(jfd, entry.data(), entry.size(), at))
                break;
            if (checksum(entry.constData(), 8 + recordLength) !=
                get64(entry.constData() + 8 + recordLength))
                break; // torn tail: its record was not changed in the table yet
            const qint64 index = qint64(get64(entry.constData()));
            if (!restore(tfd, entry.constData() + 8, recordLength,
                         tableHeader + index * recordLength))
                cannot();
        }
        // The header, the length and the file's last byte (the end mark an
        // append wrote over) as they were.
        if (!restore(tfd, head.constData() + kFixedHead, headerLength, 0) ||
            ::ftruncate(tfd, off_t(size)) != 0 ||
            (head[28] == 1 && size > 0 && !restore(tfd, head.constData() + 29, 1, size - 1)) ||
            ::fdatasync(tfd) != 0)
            cannot();
    }
    if (::unlink(nativeJournal.constData()) != 0 && errno != ENOENT)
        cannot();
    syncFolderOf(journal);
    forgetMax(tablePath);
}

Transaction::Transaction(QString tablePath)
    : path_(std::move(tablePath)), journal_(JournalPathFor(path_)) {}

Transaction::~Transaction() {
    if (journalFd_ >= 0)
        ::close(journalFd_);
}

void Transaction::begin(int fd, const QByteArray& header, qint64 fileSize, int recordLength) {
    if (started_)
        return;
    started_ = true;
    hasTail_ = fileSize > header.size() && preadAll(fd, &tail_, 1, fileSize - 1);
    header_ = header;
    size_ = fileSize;
    headerLength_ = int(header.size());
    recordLength_ = recordLength;
    committedCount_ = qint64(get32(header.constData() + 4));
    count_ = committedCount_;
}

void Transaction::protect(int fd, const qint64* indexes, qsizetype n) {
    // Records appended in this change, or saved already, need nothing.
    std::vector<qint64> fresh;
    for (qsizetype i = 0; i < n; ++i)
        if (indexes[i] < committedCount_ && !saved_.contains(indexes[i]))
            fresh.push_back(indexes[i]);
    if (fresh.empty())
        return;
    QByteArray block;
    if (journalFd_ < 0) {
        // The journal's head: our header and size, to put back on rollback.
        block.resize(kFixedHead);
        block.fill('\0');
        std::memcpy(block.data(), kMagic, 8);
        put32(block.data() + 8, quint32(headerLength_));
        put32(block.data() + 12, quint32(recordLength_));
        put64(block.data() + 16, quint64(size_));
        put32(block.data() + 24, quint32(committedCount_));
        block[28] = char(hasTail_ ? 1 : 0);
        block[29] = tail_;
        block.append(header_);
        appendChecksum(block, 0);
    }
    for (const qint64 index : fresh) {
        if (saved_.contains(index))
            continue; // listed twice
        const qsizetype from = block.size();
        block.resize(from + 8 + recordLength_);
        put64(block.data() + from, quint64(index));
        if (!preadAll(fd, block.data() + from + 8, recordLength_,
                      headerLength_ + index * recordLength_))
            throw Error(QStringLiteral("Nu pot citi tabela %1.").arg(tableName(path_)));
        appendChecksum(block, from);
        saved_.insert(index);
    }
    const bool created = journalFd_ < 0;
    if (created) {
        journalFd_ = ::open(QFile::encodeName(journal_).constData(),
                            O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (journalFd_ < 0)
            writeFailed(path_, errno);
    }
    // The old bytes reach the disk before the table is touched.
    if (!io::pwriteAll(journalFd_, block.constData(), block.size(), journalEnd_) ||
        !io::sync(journalFd_))
        writeFailed(path_, errno);
    journalEnd_ += block.size();
    if (created)
        syncFolderOf(journal_);
}

void Transaction::commit() {
    if (!started_)
        return;
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        writeFailed(path_, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Records first, then the header's date and count: the count is the
    // commit point of appended rows.
    if (!io::sync(fd))
        writeFailed(path_, errno);
    const FileStamp before = stampOf(fd);
    const QDate today = QDate::currentDate();
    char h[7];
    h[0] = char(std::clamp(today.year() - 1900, 0, 255));
    h[1] = char(today.month());
    h[2] = char(today.day());
    put32(h + 3, quint32(count_));
    if (!io::pwriteAll(fd, h, 7, 1) || !io::sync(fd))
        writeFailed(path_, errno);
    // Removing the journal is the commit point of changes in place.
    if (journalFd_ >= 0) {
        ::close(journalFd_);
        journalFd_ = -1;
        if (::unlink(QFile::encodeName(journal_).constData()) != 0)
            writeFailed(path_, errno);
        syncFolderOf(journal_);
    }
    started_ = false;
    restampMax(path_, before, stampOf(fd));
}

void Transaction::rollback() noexcept {
    if (!started_)
        return;
    started_ = false;
    try {
        if (journalFd_ >= 0) {
            ::close(journalFd_);
            journalFd_ = -1;
            RecoverTable(path_);
            return;
        }
        // Only appends: put the header back (the count may have gone out in
        // a commit that failed later) and cut the appended bytes.
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            restore(fd, header_.constData(), header_.size(), 0);
            // Should the cut fail, the header's old count still hides the extra rows.
            if (::ftruncate(fd, off_t(size_)) == 0 && hasTail_)
                restore(fd, &tail_, 1, size_ - 1);
            ::close(fd);
        }
    } catch (...) {
        // The journal stays; the next opener plays it back.
    }
    forgetMax(path_);
}

} // namespace corvalis::engine
