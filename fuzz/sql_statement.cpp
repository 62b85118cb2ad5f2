// One SQL statement from outside: parsed, and a SELECT on the table "T" run
// against a small fixed table. Statements that write are parsed only, so the
// fuzzer never creates or changes files.
#include "core/Error.h"
#include "dbf/Query.h"
#include "dbf/Sql.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>

using namespace corvalis;

namespace {
QString tableFolder() {
    // Made once per process: a folder holding T.dbf, with four columns and three rows that include
    // an empty name, a zero sum, a negative sum and a NULL date.
    static const QString folder = [] {
        const QString dir = QDir(fuzz::scratchFolder()).filePath(QStringLiteral("sql"));
        QDir().mkpath(dir);
        const QString table = QDir(dir).filePath(QStringLiteral("T.dbf"));
        engine::Query(QStringLiteral("CREATE TABLE \"%1\" (ID DECIMAL(10,0), NUME CHAR(20), "
                                     "SUMA DECIMAL(18,2), DATA DATE)")
                          .arg(table))
            .execute();
        const char* rows[] = {"(1, \"Drum\", 10.5, \"01.02.2026\")", "(2, \"Pod\", 0, NULL)",
                              "(3, \"\", -7.25, \"31.12.2025\")"};
        for (const char* r : rows)
            engine::Query(QStringLiteral("INSERT INTO \"%1\" (ID, NUME, SUMA, DATA) VALUES %2")
                              .arg(table, QString::fromLatin1(r)))
                .execute();
        return dir;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString folder = tableFolder();
    try {
        const engine::sql::Statement st = engine::sql::parse(text);
        // Only a SELECT that names exactly "T" (a case-sensitive compare) runs. Anything else,
        // writes included, stops after parsing and leaves the fixed table untouched.
        if (st.kind != engine::sql::Statement::Select || st.table.compare(u"T") != 0)
            return 0;
        engine::Query q(text);
        // Points the query at the folder that holds the fixed table.
        q.setFolder(folder);
        // Values for :P and :N, so fuzzed statements that name these parameters have something
        // bound.
        q.setText(QStringLiteral("P"), QStringLiteral("%o%"));
        q.setInteger(QStringLiteral("N"), 2);
        engine::ResultSet rs = q.open();
        // Every value of every row is turned into text, which reaches each column type's
        // formatting.
        for (rs.first(); !rs.eof(); rs.next())
            for (int c = 0; c < rs.columnCount(); ++c)
                rs.value(rs.currentRow(), c).toText();
    } catch (const Error&) {
    }
    return 0;
}
