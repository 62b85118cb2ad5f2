/*
 * Builds archive bytes by hand and reads folders back for comparison. le32, zlibOf and entryBytes
 * give the count, name, size and stream fields, and entryOf joins them into one entry for a name
 * and its data. folderPicture maps each path below a folder to its bytes, and tableLikeBytes makes
 * repeatable compressible filler.
 */
#include "tests/backups/archive/ArchiveTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <zlib.h>

namespace corvalis::test {

QByteArray le32(qint32 v) {
    // Byte i takes bits 8i to 8i+7, lowest first: 5 gives 05 00 00 00, and a negative value gives
    // its two's complement bytes through the unsigned cast.
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

QByteArray zlibOf(const QByteArray& data, int level) {
    // The buffer starts at compressBound and is cut to the length compress2 leaves in n.
    uLongf n = compressBound(uLong(data.size()));
    QByteArray out(int(n), 0);
    compress2(reinterpret_cast<Bytef*>(out.data()), &n,
              reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), level);
    out.resize(int(n));
    return out;
}

QByteArray entryBytes(const QByteArray& name, qint32 size, const QByteArray& stream) {
    return le32(qint32(name.size())) + name + le32(size) + stream;
}

QByteArray entryOf(const QByteArray& name, const QByteArray& data) {
    return entryBytes(name, qint32(data.size()), zlibOf(data));
}

// Keys are paths relative to folder, so pictures of two different folders compare equal when their
// contents match; folders get a trailing slash and empty bytes.
QMap<QString, QByteArray> folderPicture(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder,
                    QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isDir()) {
            out.insert(base.relativeFilePath(path) + u'/', {});
            continue;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out.insert(base.relativeFilePath(path), f.readAll());
    }
    return out;
}

QByteArray tableLikeBytes(qint64 size, quint32 seed) {
    QByteArray out(size, Qt::Uninitialized);
    // Each record is formatted from the next value of a linear congruential step, so the same seed
    // always gives the same bytes; the last record is cut off at size.
    quint32 x = seed;
    static const char* names[] = {
        "MODERNIZARE DRUM COMUNAL DC 12      ", "REABILITARE SCOALA GIMNAZIALA NR. 1 ",
        "EXTINDERE RETEA APA SAT VALEA MARE  ", "STUDIU FEZABILITATE CAMIN CULTURAL  "};
    qint64 i = 0;
    while (i < size) {
        x = x * 1664525u + 1013904223u;
        char rec[96];
        const int n = snprintf(rec, sizeof rec, " %6u2026%02u%s%12u.00%12u.00", x % 100000,
                               (x >> 8) % 30, names[(x >> 12) % 4], x % 999983, (x >> 3) % 77777);
        for (int k = 0; k < n && i < size; ++k)
            out[i++] = rec[k];
    }
    return out;
}

} // namespace corvalis::test
