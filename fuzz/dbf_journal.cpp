// A rollback journal from outside, found beside a sound table: checked whole,
// then played back or refused (the table reported damaged). Whatever it says,
// the table never grows and Error is the only way out.
#include "core/Error.h"
#include "dbf/Query.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

using namespace corvalis;

namespace {

// The table every input is played against: three rows of one column, made
// once per process, its bytes kept to put back before each input.
const QByteArray& soundTable(const QString& path) {
    static const QByteArray bytes = [&] {
        engine::Query(QStringLiteral("CREATE TABLE \"%1\" (ID DECIMAL(10,0))").arg(path)).execute();
        for (int id = 1; id <= 3; ++id)
            engine::Query(QStringLiteral("INSERT INTO \"%1\" (ID) VALUES (%2)").arg(path).arg(id))
                .execute();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = QDir(fuzz::scratchFolder()).filePath(QStringLiteral("T.dbf"));
    const QByteArray& table = soundTable(path);
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(table);
    }
    fuzz::writeScratch(QStringLiteral(".T.dbf.journal"), data, size);
    try {
        engine::ResultSet rs =
            engine::Query(QStringLiteral("SELECT ID FROM \"%1\"").arg(path)).open();
        for (rs.first(); !rs.eof(); rs.next())
            rs.asInteger(QStringLiteral("ID"));
    } catch (const Error&) {
    }
    // A playback only puts back bytes the table held: it never grows it.
    if (QFile(path).size() > table.size())
        std::abort();
    QFile::remove(QDir(fuzz::scratchFolder()).filePath(QStringLiteral(".T.dbf.journal")));
    return 0;
}
