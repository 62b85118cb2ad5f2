#include "dbf/Journal.h"

#include "core/Error.h"
#include "core/SafeWrite.h"
#include "dbf/DbfFile.h"
#include "dbf/MaxCache.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvalis::engine {
namespace {

constexpr char kMagic[9] = "CVJRNL02";
// The first version: the same layout, each entry's checksum on its own.
constexpr char kMagicUnchained[9] = "CVJRNL01";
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

constexpr quint64 kFnvBasis = 1469598103934665603ULL;

// FNV-1a, 64 bits: enough to tell a torn or never-written block from a whole
// one. `seed` chains a block to the one before it.
quint64 checksum(const char* p, qsizetype n, quint64 seed = kFnvBasis) {
    quint64 h = seed;
    for (qsizetype i = 0; i < n; ++i) {
        h ^= quint8(p[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

// Appends the checksum of block[from..] seeded with `seed`; returns it.
quint64 appendChecksum(QByteArray& block, qsizetype from, quint64 seed = kFnvBasis) {
    char sum[8];
    const quint64 h = checksum(block.constData() + from, block.size() - from, seed);
    put64(sum, h);
    block.append(sum, 8);
    return h;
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

namespace {

quint32 headerWord(const QByteArray& header, int at, int width) {
    quint32 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | quint8(header[at + i]);
    return v;
}

// Why the journal `head` (its fixed part, the saved header and the head's
// checksum) and its whole entries do not belong to the table open as `tfd`,
// or an empty text when they do. Nothing is written before this holds.
QString journalMismatch(int tfd, const QByteArray& head, qint64 headerLength, qint64 recordLength,
                        qint64 size, const std::vector<qint64>& indexes) {
    const QByteArray saved = head.mid(kFixedHead, int(headerLength));
    const qint64 savedCount = qint64(get32(head.constData() + 24));
    // The saved header is the one the journal says it is.
    if (headerWord(saved, 8, 2) != quint32(headerLength) ||
        headerWord(saved, 10, 2) != quint32(recordLength) ||
        headerWord(saved, 4, 4) != quint32(savedCount))
        return QStringLiteral("antetul salvat nu se potriveste cu jurnalul");
    if (size < headerLength || savedCount * recordLength + headerLength > size)
        return QStringLiteral("marimea salvata nu cuprinde randurile tabelei");
    // The table is the one the journal was written for: the same header
    // (only the date and the count change in a change) and at least the size
    // it had, since a change only appends.
    struct stat st {};
    if (::fstat(tfd, &st) != 0 || !S_ISREG(st.st_mode) || qint64(st.st_size) < size)
        return QStringLiteral("tabela este mai mica decat era cand s-a scris jurnalul");
    QByteArray current(int(headerLength), '\0');
    if (!preadAll(tfd, current.data(), headerLength, 0) || current[0] != saved[0] ||
        current.mid(8) != saved.mid(8) || qint64(headerWord(current, 4, 4)) < savedCount)
        return QStringLiteral("antetul tabelei nu este cel de cand s-a scris jurnalul");
    // Only records that existed before the change were saved.
    for (const qint64 index : indexes)
        if (index < 0 || index >= savedCount)
            return QStringLiteral("jurnalul trimite la randul %1, dincolo de cele %2 ale tabelei")
                .arg(index)
                .arg(savedCount);
    return {};
}

} // namespace

void RecoverTable(const QString& tablePath) {
    const QString journal = JournalPathFor(tablePath);
    const QByteArray nativeJournal = QFile::encodeName(journal);
    const int jfd = ::open(nativeJournal.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (jfd < 0) {
        // A link under the journal's name is not a journal: it goes as a link.
        if (errno == ELOOP)
            ::unlink(nativeJournal.constData());
        return; // nothing left to repair
    }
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
    bool valid = preadAll(jfd, fixed, kFixedHead, 0);
    const bool chained = valid && std::memcmp(fixed, kMagic, 8) == 0;
    valid = chained || (valid && std::memcmp(fixed, kMagicUnchained, 8) == 0);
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
        // The whole entries, checked before anything is written: each one's
        // checksum is seeded with the one before it (the head's for the
        // first), so the chain covers the journal from its first byte. The
        // first entry that is short or breaks the chain is the torn tail of
        // the last group: its record was not changed in the table yet.
        std::vector<qint64> indexes;
        quint64 seed = get64(head.constData() + kFixedHead + headerLength);
        QByteArray entry(8 + recordLength + 8, '\0');
        const qint64 first = head.size();
        for (qint64 at = first;; at += entry.size()) {
            if (!preadAll(jfd, entry.data(), entry.size(), at))
                break;
            const quint64 sum =
                checksum(entry.constData(), 8 + recordLength, chained ? seed : kFnvBasis);
            if (sum != get64(entry.constData() + 8 + recordLength))
                break;
            seed = sum;
            indexes.push_back(qint64(get64(entry.constData())));
        }
        // A journal that does not belong to this table as it stands is never
        // played back: nothing is grown or overwritten, and the journal stays
        // for whoever looks into it.
        const QString why = journalMismatch(tfd, head, headerLength, recordLength, size, indexes);
        if (!why.isEmpty())
            throw Error(QStringLiteral("Tabela %1 este deteriorata: jurnalul ei de anulare %2 nu "
                                       "este valid (%3) si nu a fost aplicat. Tabela nu poate fi "
                                       "folosita pana cand jurnalul nu este mutat deoparte si "
                                       "tabela verificata.")
                            .arg(tableName(tablePath), journal, why));
        const qint64 tableHeader = headerLength;
        for (size_t i = 0; i < indexes.size(); ++i) {
            if (!preadAll(jfd, entry.data(), entry.size(), first + qint64(i) * entry.size()))
                cannot();
            if (!restore(tfd, entry.constData() + 8, recordLength,
                         tableHeader + indexes[i] * recordLength))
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
    quint64 chain = chain_;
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
        chain = appendChecksum(block, 0);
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
        chain = appendChecksum(block, from, chain);
        saved_.insert(index);
    }
    const bool created = journalFd_ < 0;
    if (created) {
        journalFd_ = ::open(QFile::encodeName(journal_).constData(),
                            O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (journalFd_ < 0)
            writeFailed(path_, errno);
    }
    // The old bytes reach the disk before the table is touched.
    if (!io::pwriteAll(journalFd_, block.constData(), block.size(), journalEnd_) ||
        !io::sync(journalFd_))
        writeFailed(path_, errno);
    journalEnd_ += block.size();
    chain_ = chain;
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
    char h[7];
    putChangeDate(h);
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
