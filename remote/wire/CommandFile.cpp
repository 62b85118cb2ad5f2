/*
 * Writes and reads command files. A command file has a CP1250 text part of CRLF lines ending in
 * "/END", where each "#ATTACH name : size" line announces an attachment whose raw bytes follow the
 * text part in the same order. writeCommandFile builds such a file on disk. CommandFileStream
 * serves the same bytes as a read-only device, reading the attachments from their own files.
 * CommandTextEnd finds where the text part ends in data fed in chunks. readCommandFileText parses
 * a received file's text part and checks that the announced sizes fit the file. extractAttachments
 * must follow it, since it seeks by the totals readCommandFileText returns.
 */
#include "remote/wire/CommandFile.h"

#include "core/Codec1250.h"
#include "core/Error.h"
#include "core/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace corvalis::wire {

namespace {

// Copies go in 1 MiB reads, so memory use stays bounded whatever the attachment size.
constexpr qint64 kCopyChunk = 1 << 20;

QString tr(const char* text) {
    return QString::fromUtf8(text);
}

// Copies `count` bytes from `in` to `out`; false on a short read or failed write.
bool copyBytes(QIODevice& in, QIODevice& out, qint64 count) {
    QByteArray chunk;
    // A count of 2.5 MiB is copied as reads of 1 MiB, 1 MiB and 0.5 MiB. An empty read before
    // count reaches 0 means the source is shorter than asked.
    while (count > 0) {
        chunk = in.read(std::min(count, kCopyChunk));
        if (chunk.isEmpty())
            return false;
        if (out.write(chunk) != chunk.size())
            return false;
        count -= chunk.size();
    }
    return true;
}

} // namespace

// The key is the text before the first space, trimmed and upper-cased; the value is the rest,
// trimmed and cut to kMaxValueChars. For example, "#attach a.zip : 5" gives key "#ATTACH" and
// value "a.zip : 5". A line with no space is all key, and a leading space gives an empty key.
ReplyLine splitLine(const QString& line) {
    ReplyLine out;
    qsizetype blank = line.indexOf(u' ');
    if (blank < 0) {
        out.key = line.trimmed().toUpper();
        return out;
    }
    out.key = line.left(blank).trimmed().toUpper();
    out.value = line.mid(blank + 1).trimmed().left(kMaxValueChars);
    return out;
}

void writeCommandFile(const QString& path, const QStringList& lines,
                      const QStringList& attachmentPaths) {
    // Each path is announced under its bare file name, without its folder.
    QList<NamedAttachment> named;
    for (const QString& a : attachmentPaths)
        named.append({QFileInfo(a).fileName(), a});
    writeCommandFile(path, lines, named);
}

namespace {

struct Present {
    QString path;
    qint64 size = 0;
};

// The text part of a command file (the lines, one #ATTACH line for each
// attachment that exists, "/END"); `present` gets those attachments in order.
QByteArray commandHead(const QStringList& lines, const QList<NamedAttachment>& attachments,
                       QList<Present>& present) {
    QStringList text = lines;
    for (const NamedAttachment& a : attachments) {
        QFileInfo info(a.path);
        // Paths that are not existing regular files are dropped from both the #ATTACH lines and
        // the body, so the head and the bytes that follow it match.
        if (!info.isFile())
            continue;
        present.append({a.path, info.size()});
        text << QStringLiteral("#ATTACH %1 : %2").arg(a.name).arg(info.size());
    }
    text << QStringLiteral("/END");
    QByteArray head;
    for (const QString& l : text) {
        head += cp1250::encode(l);
        head += "\r\n";
    }
    return head;
}

} // namespace

void writeCommandFile(const QString& path, const QStringList& lines,
                      const QList<NamedAttachment>& attachments) {
    QList<Present> present;
    const QByteArray head = commandHead(lines, attachments, present);
    SafeFile out(path,
                 tr("Nu pot scrie fisierul de comanda %1").arg(QDir::toNativeSeparators(path)));
    out.open();
    // The head is written first, then each attachment in announcement order. The first failure
    // stops the copying, and commit is reached only when every write succeeded.
    bool ok = out.write(head) == head.size();
    for (const Present& a : present) {
        if (!ok)
            break;
        QFile in(a.path);
        ok = in.open(QIODevice::ReadOnly) && copyBytes(in, out, in.size());
    }
    if (!ok)
        throw Error(tr("Nu pot scrie fisierul de comanda %1.").arg(QDir::toNativeSeparators(path)));
    out.commit();
}

// Every attachment is opened here, so an unreadable one throws at construction. size_ ends as the
// head size plus the announced sizes, which is the total the stream yields.
CommandFileStream::CommandFileStream(const QStringList& lines,
                                     const QList<NamedAttachment>& attachments) {
    QList<Present> present;
    head_ = commandHead(lines, attachments, present);
    size_ = head_.size();
    for (const Present& a : present) {
        Part part{std::make_unique<QFile>(a.path), a.size};
        if (!part.file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw Error(tr("Nu pot citi fisierul %1.").arg(QDir::toNativeSeparators(a.path)));
        size_ += a.size;
        parts_.push_back(std::move(part));
    }
    // Unbuffered: a block is read straight into the caller's packet.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

CommandFileStream::~CommandFileStream() = default;

qint64 CommandFileStream::readData(char* data, qint64 maxSize) {
    qint64 done = 0;
    if (headAt_ < head_.size() && maxSize > 0) {
        const qint64 n = std::min(maxSize, qint64(head_.size()) - headAt_);
        std::memcpy(data, head_.constData() + headAt_, size_t(n));
        headAt_ += n;
        done += n;
    }
    while (done < maxSize && part_ < parts_.size()) {
        Part& part = parts_[part_];
        // A finished part, including an empty attachment, has its file closed before the next part
        // is started.
        if (part.left == 0) {
            part.file.reset();
            ++part_;
            continue;
        }
        const qint64 got = part.file->read(data + done, std::min(maxSize - done, part.left));
        // A file that shrank since its size went into the #ATTACH line.
        if (got <= 0)
            return -1;
        part.left -= got;
        done += got;
    }
    return done;
}

namespace {

// The reader's test for the line that ends the text part (`raw` without its
// line break).
bool isEndLine(const QByteArray& raw) {
    return cp1250::decode(raw).trimmed().toUpper() == QStringLiteral("/END");
}

} // namespace

// Looks for the "/END" line in data arriving in chunks, keeping a partial line in line_ between
// calls. It returns the offset in this chunk just past that line's newline; for "A\r\n/END\r\nXYZ"
// it returns 9. Otherwise it returns -1, and once the state is Found or GaveUp, every later call
// returns -1 at once.
qsizetype CommandTextEnd::feed(const char* data, qsizetype size) {
    qsizetype at = 0;
    while (state_ == State::Looking && at < size) {
        const char* nl = static_cast<const char*>(std::memchr(data + at, '\n', size_t(size - at)));
        const qsizetype take = nl ? (nl - data) + 1 - at : size - at;
        // Bounds under the reader's: whatever it would refuse is never split.
        if (line_.size() + take > kMaxLineBytes || textBytes_ + take > kMaxTextBytes) {
            state_ = State::GaveUp;
            line_.clear();
            return -1;
        }
        line_.append(data + at, take);
        textBytes_ += take;
        at += take;
        // A chunk without a newline leaves its tail in line_, so a "/END" split across chunks is
        // recognised only when its newline arrives.
        if (!nl)
            break;
        QByteArray raw = line_;
        line_.clear();
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        if (isEndLine(raw)) {
            state_ = State::Found;
            return at;
        }
    }
    return -1;
}

CommandFileText readCommandFileText(const QString& path, qint64 bytesKeptApart) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(tr("Nu pot citi fisierul primit %1.").arg(QDir::toNativeSeparators(path)));
    CommandFileText out;
    // The attachment sizes are checked against this file's length plus bytesKeptApart.
    out.fileSize = in.size() + bytesKeptApart;
    qint64 textBytes = 0;
    while (!in.atEnd()) {
        QByteArray raw = in.readLine(kMaxLineBytes + 2);
        if (raw.isEmpty())
            break;
        textBytes += raw.size();
        // A line longer than kMaxLineBytes that has no newline within the read limit is rejected,
        // and so is a text part that exceeds kMaxTextBytes in total.
        if ((raw.size() > kMaxLineBytes && !raw.endsWith('\n')) || textBytes > kMaxTextBytes)
            throw Error(tr("Fisierul primit este deteriorat (rand prea lung)."));
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        // Reading stops at "/END", so the attachment bytes are never parsed as lines. sawEnd stays
        // false when the file ends without that line.
        if (isEndLine(raw)) {
            out.sawEnd = true;
            break;
        }
        const QString line = cp1250::decode(raw);
        out.lines << line;
        ReplyLine kv = splitLine(line);
        if (kv.key != QStringLiteral("#ATTACH"))
            continue;
        // The value is split at its first colon: "a.zip : 1024" gives name "a.zip" and size 1024.
        // A missing colon, an empty name, an unparsable or negative size, or more than
        // kMaxAttachments entries all throw.
        qsizetype colon = kv.value.indexOf(u':');
        bool ok = colon > 0;
        int64_t size = ok ? kv.value.mid(colon + 1).trimmed().toLongLong(&ok) : 0;
        if (!ok || size < 0 || out.attachments.size() >= kMaxAttachments)
            throw Error(tr("Fisierul primit este deteriorat (atasament invalid)."));
        out.attachments.append({kv.value.left(colon).trimmed(), size});
        // Compared before adding so that sizes near the 64-bit limit cannot overflow.
        if (size > out.fileSize - out.attachmentTotal)
            throw Error(tr("Fisierul primit este deteriorat (atasamentele depasesc fisierul)."));
        out.attachmentTotal += size;
    }
    // The body is everything after the "/END" line (or after the last line read), counting
    // bytesKeptApart, and the announced attachments must fit in it.
    const qint64 body = out.fileSize - in.pos();
    if (out.attachmentTotal > body)
        throw Error(tr("Fisierul primit este deteriorat (atasamentele depasesc fisierul)."));
    return out;
}

// Keeps only the part after the last '/' or '\' and trims it, so "..\x\a.zip" becomes "a.zip".
// Empty, "." and ".." names are refused, as are names over 200 characters and names with a colon
// or control characters.
std::optional<QString> safeAttachmentName(const QString& name) {
    QString n = name;
    qsizetype cut = std::max(n.lastIndexOf(u'/'), n.lastIndexOf(u'\\'));
    if (cut >= 0)
        n = n.mid(cut + 1);
    n = n.trimmed();
    if (n.isEmpty() || n == u"." || n == u".." || n.size() > 200 || n.contains(u':'))
        return std::nullopt;
    for (QChar c : n)
        if (c.unicode() < 32 || c.unicode() == 127)
            return std::nullopt;
    return n;
}

QStringList extractAttachments(const QString& path, const CommandFileText& text,
                               const QString& folder) {
    // Every name is checked before any file is written, so one refused name means nothing is
    // extracted.
    QStringList names;
    for (const AttachmentEntry& a : text.attachments) {
        auto safe = safeAttachmentName(a.name);
        if (!safe)
            throw Error(tr("Nume de fisier refuzat in raspuns: %1").arg(a.name));
        names << *safe;
    }
    QFile in(path);
    // The file must by now hold exactly fileSize bytes, the bytes kept apart included. The
    // attachments are its last bytes: with fileSize 1000 and attachmentTotal 300, reading starts
    // at offset 700.
    if (!in.open(QIODevice::ReadOnly) || in.size() != text.fileSize ||
        !in.seek(text.fileSize - text.attachmentTotal))
        throw Error(tr("Nu pot citi fisierul primit %1.").arg(QDir::toNativeSeparators(path)));
    QStringList written;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString target = QDir(folder).filePath(names[i]);
        SafeFile out(target, tr("Nu pot scrie fisierul %1").arg(QDir::toNativeSeparators(target)));
        out.open();
        // Each attachment takes exactly its announced size from the running position, so the files
        // are cut from the body in announcement order.
        if (!copyBytes(in, out, text.attachments[i].size))
            throw Error(tr("Nu pot scrie fisierul %1.").arg(QDir::toNativeSeparators(target)));
        out.commit();
        written << target;
    }
    return written;
}

} // namespace corvalis::wire
