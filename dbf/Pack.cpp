// Packing a table: the kept rows go to a new file that replaces the old one.
#include "dbf/Pack.h"

#include "core/Error.h"
#include "core/SafeWrite.h"
#include "dbf/DbfFile.h"
#include "dbf/MaxCache.h"
#include "dbf/TableLock.h"

namespace corvalis::engine {

void PackTable(const QString& tablePath) {
    const QString path = ResolveTable(tablePath);
    TableLock lock(path, TableLock::Exclusive);
    DbfFile file(path, false);
    // The kept rows are counted first so the header goes out whole, before them.
    quint32 kept = 0;
    file.scan([&](const char* rec, qint64) {
        kept += rec[0] != '*';
        return true;
    });
    QByteArray header = file.headerBytes();
    for (int i = 0; i < 4; ++i)
        header[4 + i] = char((kept >> (8 * i)) & 0xFF);
    SafeFile out(path, QStringLiteral("Nu pot comprima tabela %1").arg(tableName(path)));
    out.open();
    out.writeOrThrow(header);
    QByteArray chunk;
    file.scan([&](const char* rec, qint64) {
        if (rec[0] != '*') {
            chunk.append(rec, file.recordLength());
            if (chunk.size() >= (1 << 20)) {
                out.writeOrThrow(chunk);
                chunk.clear();
            }
        }
        return true;
    });
    chunk.append(char(0x1A));
    out.writeOrThrow(chunk);
    out.commit();
    forgetMax(path);
}

} // namespace corvalis::engine
