// Rows handed over one at a time (Query::stream): the same rows in the same
// order as open() gives, whether the matching rows fit in what the engine
// keeps while reading or not, in the table's order or not; a sink can stop
// the statement, and cannot write to the table it is reading.
#include "core/Error.h"
#include "dbf/Query.h"
#include "tests/dbf/DbfBuilder.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;
using namespace corvalis::engine;

namespace {

const QList<test::FieldSpec> kFields = {{"ID", 'N', 10},      {"AN", 'N', 4},   {"NUME", 'C', 20},
                                        {"SUMA", 'F', 12, 2}, {"P1", 'C', 254}, {"P2", 'C', 254},
                                        {"P3", 'C', 254},     {"P4", 'C', 200}};

// About a kilobyte a record, so the 6,000 rows of one year are more than the
// engine keeps of them while it reads (2 MiB).
constexpr int kRows = 9000;

struct Row {
    QByteArray id; // "" for a blank (null) id
    int year = 2026;
    QByteArray name;
    QByteArray sum;
    bool deleted = false;
};

QByteArray record(const Row& r) {
    QByteArray rec = r.deleted ? "*" : " ";
    rec += test::padNumber(r.id.constData(), 10);
    rec += test::padNumber(QByteArray::number(r.year).constData(), 4);
    rec += test::padText(r.name.constData(), 20);
    rec += test::padNumber(r.sum.constData(), 12);
    rec += QByteArray(254 * 3 + 200, 'x');
    return rec;
}

QString writeTable(const QTemporaryDir& dir, const QString& name, const QList<Row>& rows) {
    QList<QByteArray> records;
    for (const Row& r : rows)
        records << record(r);
    const QString path = dir.filePath(name);
    test::writeAll(path, test::buildDbf({}, kFields, records));
    return path;
}

// Names that sort differently with and without regard to case.
QByteArray nameOf(int i) {
    static const char* names[] = {"apa", "Bec", "bec", "Apa", "drum", "Drum", "canal"};
    return names[i % 7];
}

// Ids 1..kRows in the table's order; every third row of another year.
QList<Row> inOrder() {
    QList<Row> rows;
    for (int i = 0; i < kRows; ++i)
        rows.append({QByteArray::number(i + 1), i % 3 == 2 ? 2025 : 2026, nameOf(i),
                     QByteArray::number(i % 50) + ".25"});
    return rows;
}

// The same, with one row near the end out of order: found only after the
// engine stopped keeping rows.
QList<Row> lateStranger() {
    QList<Row> rows = inOrder();
    rows[kRows - 3].id = "7";
    return rows;
}

// Ids in a scrambled order, some blank, some rows deleted, some sums in the
// exponent form that does not read as a plain number.
QList<Row> scrambled() {
    QList<Row> rows;
    for (int i = 0; i < kRows; ++i) {
        const int id = int((quint64(i) * 7919) % kRows) + 1;
        Row r{QByteArray::number(id), i % 4 == 0 ? 2025 : 2026, nameOf(id),
              QByteArray::number(id % 40) + ".5"};
        if (i % 97 == 0)
            r.id = "";
        if (i % 89 == 0)
            r.deleted = true;
        if (i % 500 == 0)
            r.sum = "1.5E+1";
        rows.append(r);
    }
    return rows;
}

QString idOf(const Value& v) {
    return v.isNull() ? QStringLiteral("-") : QString::number(v.toInteger());
}

QStringList openIds(const QString& sql) {
    ResultSet rs = Query(sql).open();
    QStringList ids;
    for (rs.first(); !rs.eof(); rs.next())
        ids << idOf(rs.value(rs.currentRow(), 0));
    return ids;
}

QStringList streamIds(const QString& sql) {
    QStringList ids;
    const qint64 handed = Query(sql).stream([&](const RowView& row) {
        ids << idOf(row.value(0));
        return true;
    });
    EXPECT_EQ(handed, ids.size());
    return ids;
}

} // namespace

TEST(StreamedSelect, HandsOverTheRowsOpenGivesInTheSameOrder) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QList<Row> rows;
        std::vector<const char*> statements;
    } tables[] = {
        {"InOrder.dbf",
         inOrder(),
         {"SELECT ID FROM \"%1\" WHERE AN=2026 ORDER BY ID",
          "SELECT ID FROM \"%1\" WHERE AN=2026 ORDER BY ID DESC",
          "SELECT ID, NUME FROM \"%1\" ORDER BY NUME, ID", "SELECT ID FROM \"%1\" WHERE AN=2025",
          "SELECT ID AS X FROM \"%1\" WHERE ID>100 ORDER BY X"}},
        {"Late.dbf", lateStranger(), {"SELECT ID FROM \"%1\" WHERE AN=2026 ORDER BY ID"}},
        {"Scrambled.dbf",
         scrambled(),
         {"SELECT ID FROM \"%1\" WHERE AN=2026 ORDER BY ID",
          "SELECT ID FROM \"%1\" ORDER BY AN DESC, ID", "SELECT ID FROM \"%1\" ORDER BY SUMA, NUME",
          "SELECT ID FROM \"%1\" WHERE ID<50 ORDER BY NUME DESC"}},
    };
    for (const auto& t : tables) {
        const QString path = writeTable(dir, QString::fromLatin1(t.name), t.rows);
        for (const char* statement : t.statements) {
            const QString sql = QString::fromLatin1(statement).arg(path);
            SCOPED_TRACE(std::string(t.name) + ": " + statement);
            const QStringList expected = openIds(sql);
            ASSERT_GT(expected.size(), 10);
            EXPECT_EQ(streamIds(sql), expected);
        }
    }
    // The late stranger and the blank ids come where the order puts them.
    const QStringList late =
        openIds(QStringLiteral("SELECT ID FROM \"%1\" WHERE AN=2026 ORDER BY ID")
                    .arg(dir.filePath("Late.dbf")));
    EXPECT_EQ(late.mid(0, 4), QStringList({"1", "2", "4", "5"}));
    EXPECT_EQ(late.mid(4, 3), QStringList({"7", "7", "8"}));
    const QStringList blanks = streamIds(
        QStringLiteral("SELECT ID FROM \"%1\" ORDER BY ID").arg(dir.filePath("Scrambled.dbf")));
    EXPECT_EQ(blanks.first(), QStringLiteral("-"));
    EXPECT_NE(blanks.last(), QStringLiteral("-"));
}

TEST(StreamedSelect, ASinkStopsTheStatementAndCannotWriteToItsTable) {
    QTemporaryDir dir;
    const QString path = writeTable(dir, QStringLiteral("T.dbf"), inOrder().mid(0, 20));
    const QString select = QStringLiteral("SELECT * FROM \"%1\" ORDER BY ID").arg(path);

    int seen = 0;
    EXPECT_EQ(Query(select).stream([&](const RowView&) { return ++seen < 3; }), 3);
    EXPECT_EQ(seen, 3);

    const QString update = QStringLiteral("UPDATE \"%1\" SET AN=2030 WHERE ID=1").arg(path);
    EXPECT_THROW(Query(select).stream([&](const RowView&) {
        Query(update).execute();
        return true;
    }),
                 Error);
    // The lock went with the statement: the same write now runs.
    EXPECT_EQ(Query(update).execute(), 1);

    // Inside a batch the rows it wrote are streamed too; a COUNT is one row.
    Batch batch(path);
    Query(QStringLiteral("INSERT INTO \"%1\" (ID, AN) VALUES (99, 2030)").arg(path)).execute(batch);
    QStringList ids;
    Query(QStringLiteral("SELECT ID FROM \"%1\" WHERE AN=2030 ORDER BY ID DESC").arg(path))
        .stream(batch, [&](const RowView& row) {
            ids << idOf(row.field(QStringLiteral("id")));
            return true;
        });
    EXPECT_EQ(ids, QStringList({"99", "1"}));
    qint64 count = -1;
    Query(QStringLiteral("SELECT COUNT(*) AS NR FROM \"%1\"").arg(path))
        .stream(batch, [&](const RowView& row) {
            count = row.field(QStringLiteral("NR")).toInteger();
            return true;
        });
    EXPECT_EQ(count, 21);
}
