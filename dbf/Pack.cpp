// Packing a table: the kept rows go to a new file that replaces the old one.
#include "dbf/Pack.h"

#include "core/Error.h"
#include "dbf/DbfFile.h"
#include "dbf/MaxCache.h"
#include "dbf/TableLock.h"

#include <QSaveFile>

#include <unistd.h>

namespace corvalis::engine {

void PackTable(const QString& tablePath) {
    const QString path = ResolveTable(tablePath);
    TableLock lock(path, TableLock::Exclusive);
    DbfFile file(path, false);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Nu pot comprima tabela %1.").arg(tableName(path)));
    QByteArray header = file.headerBytes();
    if (!out.write(header))
        throw Error(QStringLiteral("Nu pot comprima tabela %1.").arg(tableName(path)));
    quint32 kept = 0;
    QByteArray chunk;
    auto flushChunk = [&]() {
        if (!chunk.isEmpty() && out.write(chunk) != chunk.size())
            throw Error(QStringLiteral("Nu pot comprima tabela %1.").arg(tableName(path)));
        chunk.clear();
    };
    file.scan([&](const char* rec, qint64) {
        if (rec[0] != '*') {
            chunk.append(rec, file.recordLength());
            ++kept;
            if (chunk.size() >= (1 << 20))
                flushChunk();
        }
        return true;
    });
    chunk.append(char(0x1A));
    flushChunk();
    // The count goes in last, once every kept row is written.
    char count[4];
    for (int i = 0; i < 4; ++i)
        count[i] = char((kept >> (8 * i)) & 0xFF);
    if (!out.seek(4) || out.write(count, 4) != 4 || !out.flush() || ::fsync(out.handle()) != 0 ||
        !out.commit())
        throw Error(QStringLiteral("Nu pot comprima tabela %1.").arg(tableName(path)));
    forgetMax(path);
}

} // namespace corvalis::engine
