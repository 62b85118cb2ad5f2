// Small helpers of the archive tests: building archives byte by byte and
// taking a picture of a folder to compare before and after.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace corvalis::test {

QByteArray le32(qint32 v);
// zlib stream of `data` at `level` (zlib's own one-shot compress).
QByteArray zlibOf(const QByteArray& data, int level = -1);
// One entry: name length, name bytes, size, data.
QByteArray entryBytes(const QByteArray& name, qint32 size, const QByteArray& stream);
QByteArray entryOf(const QByteArray& name, const QByteArray& data);

// Every file below `folder` (hidden ones too) by relative path, with its bytes.
QMap<QString, QByteArray> folderPicture(const QString& folder);
// Table-like bytes: repeated records with varying numbers, compressible as
// dBase files are.
QByteArray tableLikeBytes(qint64 size, quint32 seed = 1);

// A fixture of tests/data/archive. (The shared dataPath() is compiled where
// the data folder's location is not known, so the tests' own define is used.)
inline QString archiveFixture(const char* name) {
    return QString::fromUtf8(CORVALIS_TEST_DATA) + QStringLiteral("/archive/") +
           QString::fromUtf8(name);
}

} // namespace corvalis::test
