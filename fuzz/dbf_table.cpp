// A dBase table file from outside: opened, every record scanned and every
// field decoded, directly and through SELECT. Error is the only way out.
#include "core/Error.h"
#include "dbf/DbfFile.h"
#include "dbf/Query.h"
#include "fuzz/FuzzSupport.h"

using namespace corvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::writeScratch(QStringLiteral("T.dbf"), data, size);
    try {
        engine::DbfFile file(path, false);
        file.scan([&](const char* record, qint64) {
            for (int f = 0; f < file.fields().size(); ++f)
                file.decode(f, record);
            return true;
        });
    } catch (const Error&) {
    }
    try {
        engine::ResultSet rs =
            engine::Query(QStringLiteral("SELECT * FROM \"%1\"").arg(path)).open();
        for (rs.first(); !rs.eof(); rs.next())
            for (int c = 0; c < rs.columnCount(); ++c)
                rs.value(rs.currentRow(), c).toText();
    } catch (const Error&) {
    }
    return 0;
}
