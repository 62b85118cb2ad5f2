// The entry-level reader and writer of the archive format over any QIODevice
// (a file, or a buffer in tests and benchmarks). FORMAT.md has the layout.
//
// The writer deflates one source in fixed blocks, a worker per core at once,
// into the entry's one zlib stream; the reader pulls fixed chunks and inflates
// one stream at a time, so memory is bounded by the block and chunk sizes
// whatever the archive declares.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSet>
#include <QString>

#include <memory>

namespace corvalis::archive {

inline constexpr qint64 kChunk = 256 * 1024;
// The bytes of a source deflated as one block by one worker.
inline constexpr qint64 kDeflateBlock = 1024 * 1024;
// Longest entry name accepted, in bytes (the longest file name of the
// file systems the program runs on).
inline constexpr int kMaxNameBytes = 255;
// The smallest entry: name length, one name byte, size, and the shortest
// zlib stream (2-byte header, 2-byte empty final block, 4-byte Adler-32).
inline constexpr qint64 kMinEntryBytes = 4 + 1 + 4 + 8;
// Room an unpack leaves free on the target's disk beyond the sizes the
// archive declares (the tables keep working, the log keeps growing).
inline constexpr qint64 kFreeSpaceMargin = 16 * 1024 * 1024;

// Writes the count and the entries. Every failure raises Error naming `label`
// (the archive's path, for the message).
class ArchiveWriter {
public:
    ArchiveWriter(QIODevice& out, QString label);
    ~ArchiveWriter();
    void writeCount(qint32 count);
    // Writes one entry: the name (Windows-1250), `size`, and the zlib stream
    // of exactly `size` bytes read from `source`. `clearIndexFlag` writes 0 in
    // place of the byte at offset 28 (the dBase production-index flag). A
    // source that yields more or fewer bytes than `size` raises Error.
    void writeEntry(const QString& name, QIODevice& source, qint64 size, bool clearIndexFlag);

private:
    void put(const char* data, qint64 n);
    QIODevice& out_;
    QString label_;
};

// Reads the count and the entries, checking everything. Every failure raises
// Error naming `label`.
class ArchiveReader {
public:
    ArchiveReader(QIODevice& in, QString label);
    ~ArchiveReader();
    // The count, checked against the bytes the archive has room for.
    qint32 readCount();
    // The next entry's name (checked: it cannot leave a folder, and no earlier
    // entry has it in any case) and size.
    struct Header {
        QString name;
        qint64 size = 0;
    };
    Header readHeader();
    // Inflates the entry's stream into `sink` (or only checks it when null):
    // exactly `size` bytes and the stream's end, no more, no less.
    void readData(const Header& header, QIODevice* sink);
    // Raises Error when bytes follow the last entry.
    void expectEnd();

private:
    qint64 available() const { return end_ - pos_; }
    bool fill(); // false at the end of the device
    void readExact(char* out, qint64 n);
    qint32 readInt32();
    [[noreturn]] void damaged(const QString& why) const;

    QIODevice& in_;
    QString label_;
    QByteArray buf_, out_;
    qint64 pos_ = 0, end_ = 0;
    qint64 consumed_ = 0; // bytes of the device taken into buf_
    QSet<QString> seen_;  // names so far, in lower case
};

// Why `name` may not be an entry name, or an empty text when it may. Names
// that are empty, "." or hold "..", a path delimiter, a drive colon or a control
// character are refused: written into a folder they could land elsewhere; so
// are the reserved names below.
QString RefusedNameReason(const QString& name);

// True for the names the program keeps for its own files beside the data,
// compared without regard to case: a table's rollback journal
// (".<name>.journal") and lock file (".<name>.lock"), the commit mark of an
// unpack (".commit"), the staging and set-aside folders of an unpack
// (".unpack-…", ".replaced-…"), a restore's temporary copies (".restore-…")
// and set-aside backup folder (".DataBAK-…"), and a safe write's temporary
// file (".<name>.tmp-XXXXXX"). An archive that carries one is refused, and a
// pack leaves such files out: acted upon, they would steer the program.
bool IsReservedName(const QString& name);

} // namespace corvalis::archive
