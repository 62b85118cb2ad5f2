// A rollback journal found beside a table is checked whole before it is
// played back: one that does not belong to the table as it stands (an index
// past its records, a size it never had, another table's header) is never
// played; the table is reported damaged by name and stays as it is.
#include "core/Error.h"
#include "dbf/Query.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;
using namespace corvalis::engine;

namespace {

void put(QByteArray& b, quint64 v, int width) {
    for (int i = 0; i < width; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

quint64 fnv(const QByteArray& bytes, quint64 seed) {
    for (const char c : bytes) {
        seed ^= quint8(c);
        seed *= 1099511628211ULL;
    }
    return seed;
}
constexpr quint64 kBasis = 1469598103934665603ULL;

struct Entry {
    quint64 index;
    QByteArray record;
};

// A journal laid out as the engine writes it (FORMAT.md), with each entry's
// checksum chained to the one before unless `chained` is false.
QByteArray journal(const QByteArray& header, quint64 size, quint32 count, char tail,
                   const QList<Entry>& entries, bool chained = true) {
    QByteArray head("CVJRNL02");
    const int recordLength = quint8(header[10]) | quint8(header[11]) << 8;
    put(head, quint64(header.size()), 4);
    put(head, quint64(recordLength), 4);
    put(head, size, 8);
    put(head, count, 4);
    head.append(char(1));
    head.append(tail);
    head.append(QByteArray(2, '\0'));
    head.append(header);
    quint64 sum = fnv(head, kBasis);
    put(head, sum, 8);
    for (const Entry& e : entries) {
        QByteArray block;
        put(block, e.index, 8);
        block.append(e.record);
        sum = fnv(block, chained ? sum : kBasis);
        put(block, sum, 8);
        head.append(block);
    }
    return head;
}

} // namespace

TEST(JournalCheck, OnlyAJournalOfThisTableAsItStandsIsPlayedBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("T.dbf");
    Query(QStringLiteral("CREATE TABLE \"%1\" (ID DECIMAL(10,0))").arg(path)).execute();
    for (int id = 1; id <= 3; ++id)
        Query(QStringLiteral("INSERT INTO \"%1\" (ID) VALUES (%2)").arg(path).arg(id)).execute();
    const QByteArray table = test::readAll(path);
    const int headerLength = quint8(table[8]) | quint8(table[9]) << 8;
    const int recordLength = quint8(table[10]) | quint8(table[11]) << 8;
    const QByteArray header = table.left(headerLength);
    const quint64 size = quint64(table.size());
    QByteArray seven = table.mid(headerLength, recordLength);
    seven.replace(seven.size() - 1, 1, "7"); // row 0 as it was: ID 7
    QByteArray otherTable = header;
    otherTable[32] = 'X'; // another table: its first field has another name
    const char tail = table.back();

    struct Case {
        const char* what;
        QByteArray journal;
        const char* why; // nullptr: played back (or its torn tail left out)
        const char* ids; // the IDs the table shows afterwards
    } cases[] = {
        {"valid", journal(header, size, 3, tail, {{0, seven}}), nullptr, "7,2,3"},
        {"entry of another journal (chain broken)",
         journal(header, size, 3, tail, {{0, seven}}, false), nullptr, "1,2,3"},
        {"index far past the table", journal(header, size, 3, tail, {{1ull << 36, seven}}),
         "dincolo de cele 3", nullptr},
        {"index just past the rows", journal(header, size, 3, tail, {{3, seven}}),
         "dincolo de cele 3", nullptr},
        {"size of one TiB", journal(header, 1ull << 40, 3, tail, {{0, seven}}),
         "mai mica decat era", nullptr},
        {"another table's header", journal(otherTable, size, 3, tail, {{0, seven}}),
         "antetul tabelei", nullptr},
        {"count beyond the saved size", journal(header, size, 300, tail, {}), "antetul salvat",
         nullptr},
    };
    const QString journalPath = dir.filePath(".T.dbf.journal");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeAll(path, table);
        test::writeAll(journalPath, c.journal);
        auto ids = [&] {
            QStringList out;
            ResultSet rs = Query(QStringLiteral("SELECT ID FROM \"%1\"").arg(path)).open();
            for (rs.first(); !rs.eof(); rs.next())
                out << QString::number(rs.asInteger(QStringLiteral("ID")));
            return out.join(u',');
        };
        if (!c.why) {
            EXPECT_EQ(ids(), QString::fromLatin1(c.ids));
            EXPECT_FALSE(QFileInfo::exists(journalPath));
            continue;
        }
        try {
            ids();
            ADD_FAILURE() << "played back";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("T.dbf este deteriorata")) &&
                        e.message().contains(QString::fromLatin1(c.why)))
                << e.what();
        }
        EXPECT_EQ(test::readAll(path), table) << "nothing grown, cut or overwritten";
        EXPECT_TRUE(QFileInfo::exists(journalPath)) << "the journal stays for whoever looks";
    }
}
