// The SQL dialect: the statements the program sends, their rows and rows
// affected, exact decimals, Windows-1250 texts, in-place writes, locks, pack,
// and an independent reader (python3-dbfread) on a table we wrote.
#include "core/Error.h"
#include "core/FileLock.h"
#include "dbf/Query.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;
using namespace corvalis::engine;

namespace {

// Each test gets a fresh temporary folder holding T.dbf with four rows: IDs 1 and 2 in 2026, ID 3
// in 2025 with the largest SUMA, and ID 4 in 2027. Filters and orders therefore have distinct
// answers.
class Sql : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.filePath(QStringLiteral("T.dbf"));
        run(QStringLiteral("CREATE TABLE \"%1\" (ID DECIMAL(10,0), AN DECIMAL(4,0), "
                           "NUME CHAR(20), SUMA DECIMAL(18,2), DATA DATE)"));
        run(QStringLiteral("INSERT INTO \"%1\" (ID, AN, NUME, SUMA, DATA) VALUES "
                           "(1, 2026, \"\u015Ecoala nou\u0103\", 10.5, \"01.02.2026\")"));
        run(QStringLiteral("INSERT INTO \"%1\" (ID, AN, NUME, SUMA, DATA) VALUES "
                           "(2, 2026, \"drum comunal\", 0, \"15.03.2026\")"));
        run(QStringLiteral("INSERT INTO \"%1\" (ID, AN, NUME, SUMA, DATA) VALUES "
                           "(3, 2025, \"Pod\", 999999999999.99, \"31.12.2025\")"));
        // Row 4 leaves DATA out, so its date is null and it drops out of the date comparison among
        // the select cases.
        run(QStringLiteral("INSERT INTO \"%1\" (ID, AN, NUME, SUMA) VALUES "
                           "(4, 2027, \"\u0163arc \u00eengr\u0103dit\", 7.25)"));
    }
    // The table path replaces %1 before the named texts are bound. The return value is whatever
    // execute() reports, the rows affected for writes.
    int run(const QString& sql, const QList<QPair<QString, QString>>& texts = {}) {
        Query q(sql.arg(path));
        for (const auto& [name, value] : texts)
            q.setText(name, value);
        return q.execute();
    }
    // The ID column of every row, in order: "1,2".
    QString ids(const QString& sql, const std::function<void(Query&)>& params = {}) {
        // params may be empty; it is called only when set, to bind what the statement names.
        Query q(sql.arg(path));
        if (params)
            params(q);
        ResultSet rs = q.open();
        QStringList out;
        for (rs.first(); !rs.eof(); rs.next())
            out << QString::number(rs.asInteger(QStringLiteral("ID")));
        return out.join(u',');
    }
    QTemporaryDir dir;
    QString path;
};

} // namespace

// None of these cases writes, so they all see the same four rows and their order among themselves
// does not matter.
TEST_F(Sql, SelectsRowsAsTheProgramAsksForThem) {
    struct Case {
        const char* sql;
        std::function<void(Query&)> params;
        const char* expected;
    };
    // an() and text() return binders, so each case carries its own parameters. text() always binds
    // AN to 2026 next to the two patterns.
    auto an = [](qint64 y) { return [y](Query& q) { q.setInteger(QStringLiteral("AN"), y); }; };
    auto text = [](const char* n1, const char* n2) {
        return [=](Query& q) {
            q.setInteger(QStringLiteral("AN"), 2026);
            q.setText(QStringLiteral("NUM"), QString::fromUtf8(n1));
            q.setText(QStringLiteral("NUM2"), QString::fromUtf8(n2));
        };
    };
    // Worked orders: by SUMA, the sums 0, 7.25, 10.5 and 999999999999.99 give 2,4,1,3. LIKE
    // without UPPER finds nothing for the upper-case pattern, since the stored text is lower case.
    // The date filter keeps 01.02.2026 and 31.12.2025 and not the null date of row 4. "D_UM%"
    // matches DRUM with _ standing for one letter.
    const Case cases[] = {
        {"SELECT * FROM \"%1\" WHERE AN=:AN ORDER BY ID", an(2026), "1,2"},
        {"SELECT * FROM \"%1\" WHERE AN<2026", {}, "3"},
        {"SELECT * FROM \"%1\" WHERE AN<=2026 ORDER BY ID", {}, "1,2,3"},
        {"SELECT * FROM \"%1\" WHERE AN<>2026 ORDER BY ID", {}, "3,4"},
        {"SELECT * FROM \"%1\" WHERE AN>2026", {}, "4"},
        {"SELECT * FROM \"%1\" WHERE AN>=2026 ORDER BY ID DESC", {}, "4,2,1"},
        {"SELECT * FROM \"%1\" ORDER BY AN DESC,ID DESC", {}, "4,2,1,3"},
        {"SELECT * FROM \"%1\" ORDER BY SUMA,ID", {}, "2,4,1,3"},
        {"SELECT * FROM \"%1\" ORDER BY NUME", {}, "2,3,1,4"}, // without regard to case
        {"SELECT * FROM \"%1\" WHERE AN=:AN AND (UPPER(NUME) LIKE :NUM OR UPPER(NUME) LIKE "
         ":NUM2) ORDER BY ID",
         text("%ŞCOALA%", "%NIMIC%"), "1"},
        {"SELECT * FROM \"%1\" WHERE AN=:AN AND (UPPER(NUME) LIKE :NUM OR UPPER(NUME) LIKE "
         ":NUM2) ORDER BY ID",
         text("%NOUĂ", "D_UM%"), "1,2"},
        {"SELECT * FROM \"%1\" WHERE UPPER(NUME) LIKE \"%ŢARC ÎNGRĂDIT%\"", {}, "4"},
        {"SELECT * FROM \"%1\" WHERE NUME LIKE \"%ŢARC%\"", {}, ""},
        {"SELECT * FROM \"%1\" WHERE (AN=2025 OR AN=2027) AND SUMA>8 ORDER BY ID", {}, "3"},
        {"SELECT * FROM \"%1\" WHERE NOT AN=2026 ORDER BY ID", {}, "3,4"},
        {"SELECT * FROM \"%1\" WHERE DATA<\"01.03.2026\" ORDER BY ID", {}, "1,3"},
        {"SELECT * FROM \"%1\" WHERE NUME=\"Pod\"", {}, "3"},
        {"SELECT ID,AN FROM \"%1\" WHERE AN<=:AN AND ID<>1 ORDER BY AN DESC,ID DESC", an(2026),
         "2,3"},
        {"SELECT ID FROM \"%1\" WHERE SUMA=999999999999.99", {}, "3"},
    };
    // SCOPED_TRACE names the statement of a failing case in the report.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ids(QString::fromUtf8(c.sql), c.params), QString::fromUtf8(c.expected));
    }
}

TEST_F(Sql, CountsAndMaximum) {
    // This first text names a column the table lacks. setSql replaces it before open, so only the
    // second statement is ever run.
    Query count(QStringLiteral("SELECT COUNT(*) AS NR FROM \"%1\" WHERE ANUL=:AN").arg(path));
    count.setSql(QStringLiteral("SELECT COUNT(*) AS NR FROM \"%1\" WHERE AN=:AN").arg(path));
    count.setInteger(QStringLiteral("AN"), 2026);
    // Two rows have AN 2026, IDs 1 and 2.
    EXPECT_EQ(count.open().asInteger(QStringLiteral("NR")), 2);
    ResultSet max = Query(QStringLiteral("SELECT MAX(ID) AS MAXID FROM \"%1\"").arg(path)).open();
    EXPECT_EQ(max.recordCount(), 1);
    EXPECT_EQ(max.asInteger(QStringLiteral("MAXID")), 4);

    // Every ID is positive, so all four rows go.
    EXPECT_EQ(run(QStringLiteral("DELETE FROM \"%1\" WHERE ID>0")), 4);
    max = Query(QStringLiteral("SELECT MAX(ID) AS MAXID FROM \"%1\"").arg(path)).open();
    // MAX over no rows is null, and asInteger reads that null as 0. MaxInteger agrees with 0 on
    // the emptied table.
    EXPECT_TRUE(max.isNull(QStringLiteral("MAXID")));
    EXPECT_EQ(max.asInteger(QStringLiteral("MAXID")), 0);
    EXPECT_EQ(MaxInteger(path, QStringLiteral("ID")), 0);
}

TEST_F(Sql, RowsAffectedAreExact) {
    struct Case {
        const char* sql;
        int expected;
    };
    // The cases share one table and run in order, so each count depends on the ones before. After
    // ID 3 is deleted, the unconditioned UPDATE touches the 3 rows left, and the final DELETE
    // finds those 3 plus the inserted ID 5.
    const Case cases[] = {
        {"UPDATE \"%1\" SET SUMA=1.25 WHERE AN=2026", 2},
        {"UPDATE \"%1\" SET NUME=\"x\", SUMA=2 WHERE ID=99", 0},
        {"DELETE FROM \"%1\" WHERE ID=99", 0},
        {"DELETE FROM \"%1\" WHERE AN=2025", 1},
        {"DELETE FROM \"%1\" WHERE AN=2025", 0}, // already deleted
        {"UPDATE \"%1\" SET AN=2030", 3},
        {"INSERT INTO \"%1\" (ID) VALUES (5)", 1},
        {"DELETE FROM \"%1\"", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(run(QString::fromUtf8(c.sql)), c.expected);
    }
}

TEST_F(Sql, ReadsBackExactlyWhatWasWritten) {
    Query ins(QStringLiteral("INSERT INTO \"%1\" (ID,AN,NUME,SUMA,DATA) VALUES "
                             "(:ID,:AN,:N,:S,:D)")
                  .arg(path));
    // 9999999999 is the largest ten-digit value, the width of the column's DECIMAL(10,0).
    ins.setInteger(QStringLiteral("ID"), 9999999999);
    ins.setInteger(QStringLiteral("AN"), 2026);
    // Comma-below letters are stored as their cedilla twins; the text is cut to 20.
    ins.setText(QStringLiteral("N"), QStringLiteral("\u0219\u021B\u0218\u021A \u00e2\u00ee\u0103 "
                                                    "0123456789ABCDEF"));
    // Raw amounts carry four decimals (0.0125 is raw 125 below), so this is 999999999999.99.
    ins.setNumber(QStringLiteral("S"), Amount::fromRaw(9999999999999900));
    ins.setText(QStringLiteral("D"), QStringLiteral("29.02.2028"));
    EXPECT_EQ(ins.execute(), 1);
    Query sel(QStringLiteral("SELECT * FROM \"%1\" WHERE ID=:ID").arg(path));
    // The same ID is bound here as an Amount instead of an integer, and the lookup must still find
    // the row.
    sel.setNumber(QStringLiteral("ID"), Amount::fromInt(9999999999));
    ResultSet rs = sel.open();
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.asInteger(QStringLiteral("ID")), 9999999999);
    // Twenty characters survive: four converted letters, a space, three letters, a space and the
    // eleven characters 0123456789A.
    EXPECT_EQ(rs.asText(QStringLiteral("NUME")),
              QStringLiteral("\u015F\u0163\u015E\u0162 \u00e2\u00ee\u0103 0123456789A"));
    EXPECT_EQ(rs.asAmount(QStringLiteral("SUMA")).raw(), 9999999999999900);
    // 2028 is a leap year, so 29 February is a valid date.
    EXPECT_EQ(rs.asDate(QStringLiteral("DATA")), QDate(2028, 2, 29));

    // The bytes on disk are Windows-1250.
    EXPECT_TRUE(test::readAll(path).contains(QByteArray("\xBA\xFE\xAA\xDE \xE2\xEE\xE3")));

    // 0.01 steps and a value with more decimals than the column keeps, rounded.
    Query upd(QStringLiteral("UPDATE \"%1\" SET SUMA=:S WHERE ID=2").arg(path));
    upd.setNumber(QStringLiteral("S"), Amount::fromRaw(125)); // 0.0125 -> 0.01
    upd.execute();
    // The rounded value compares equal to the literal 0.01, so only ID 2 is found.
    EXPECT_EQ(ids(QStringLiteral("SELECT ID FROM \"%1\" WHERE SUMA=0.01")), QStringLiteral("2"));
}

TEST_F(Sql, RefusesWhatItCannotStoreAndLeavesTheTable) {
    // These are the file's bytes before the failing statements. Every case must throw, and the
    // table must end byte for byte the same.
    const QByteArray before = test::readAll(path);
    struct Case {
        const char* sql;
        const char* contains;
    };
    // The cases cover values too wide for their column, a character outside Windows-1250, an
    // impossible date, a non-number, and an unknown or repeated column. They also cover an unbound
    // parameter, broken syntax, an unclosed quote, a missing table, an existing table and more
    // values than columns.
    const Case cases[] = {
        {"INSERT INTO \"%1\" (ID, AN) VALUES (1, 1234567)", "nu incape"},
        {"INSERT INTO \"%1\" (NUME) VALUES (\"\u4e2d\")", "U+4E2D"},
        {"INSERT INTO \"%1\" (DATA) VALUES (\"31.02.2026\")", "nu este valida"},
        {"INSERT INTO \"%1\" (SUMA) VALUES (\"abc\")", "nu este un numar"},
        {"INSERT INTO \"%1\" (NIMIC) VALUES (1)", "NIMIC"},
        {"INSERT INTO \"%1\" (ID, ID) VALUES (1, 2)", "de doua ori"},
        {"UPDATE \"%1\" SET AN=:X", ":X"},
        {"UPDATE \"%1\" SET AN=-123456 WHERE ID>=1", "nu incape"},
        {"SELEC * FROM \"%1\"", "SQL"},
        {"SELECT * FROM \"%1\" WHERE", "SQL"},
        {"SELECT * FROM \"%1\" WHERE AN=2026 AND", "SQL"},
        {"SELECT * FROM \"%1\" ORDER", "SQL"},
        {"SELECT * FROM \"%1\" WHERE NUME=\"neinchis", "ghilimele"},
        {"SELECT ID, COUNT(*) AS N FROM \"%1\"", "SQL"},
        {"SELECT * FROM \"%1.lipsa\"", "nu exista"},
        {"CREATE TABLE \"%1\" (A CHAR(1))", "exista deja"},
        {"CREATE TABLE \"%1x\" (A CHAR(255))", "CHAR(255)"},
        {"INSERT INTO \"%1\" (ID) VALUES (1, 2)", "SQL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            run(QString::fromUtf8(c.sql));
            // This is reached only if run() returned without throwing, which fails the case.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            // Only a fragment of the message is checked, so the wording around it may change.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.contains))) << e.what();
        }
    }
    EXPECT_EQ(test::readAll(path), before);
}

TEST_F(Sql, WritesInPlaceAndKeepsTheEndMark) {
    const QByteArray before = test::readAll(path);
    // A 32-byte file header, one 32-byte descriptor for each of the five columns, and one
    // terminator byte make 193.
    const int headerLength = 32 + 5 * 32 + 1;
    // A deletion flag byte is followed by the column widths on disk, 12, 6, 20, 20 and 8, giving
    // 67 bytes a record. The four rows thus make 193 + 268 + 1 = 462 bytes.
    const int recordLength = 1 + 12 + 6 + 20 + 20 + 8;
    ASSERT_EQ(before.size(), headerLength + 4 * recordLength + 1);
    EXPECT_EQ(uchar(before[0]), 0x03);
    EXPECT_EQ(uchar(before[29]), 0xC8);    // Windows-1250 language driver
    // Offset 16 in the first descriptor is the width of the ID column.
    EXPECT_EQ(uchar(before[32 + 16]), 12); // DECIMAL(10,0) is N(12,0)
    // The last byte is the end mark, written after the last record.
    EXPECT_EQ(uchar(before.back()), 0x1A);

    run(QStringLiteral("INSERT INTO \"%1\" (ID) VALUES (5)"));
    QByteArray after = test::readAll(path);
    ASSERT_EQ(after.size(), before.size() + recordLength);
    EXPECT_EQ(uchar(after.back()), 0x1A);
    // Byte 4 holds the low byte of the record count, now 5.
    EXPECT_EQ(uchar(after[4]), 5);
    // Everything but the header's date and count, and the old end mark, is untouched.
    EXPECT_EQ(after.mid(8, before.size() - 9), before.mid(8, before.size() - 9));

    run(QStringLiteral("UPDATE \"%1\" SET NUME=\"schimbat\" WHERE ID=2"));
    QByteArray updated = test::readAll(path);
    // Offset 193 + 67 = 260 starts the second record, the one with ID 2. Only that record may
    // change, apart from the header's first 8 bytes.
    const int row2 = headerLength + recordLength;
    EXPECT_EQ(updated.left(row2).mid(8), after.left(row2).mid(8));
    EXPECT_EQ(updated.mid(row2 + recordLength), after.mid(row2 + recordLength));
    EXPECT_NE(updated.mid(row2, recordLength), after.mid(row2, recordLength));

    run(QStringLiteral("DELETE FROM \"%1\" WHERE ID=3"));
    QByteArray deleted = test::readAll(path);
    // Offset 193 + 134 = 327 is the deletion flag of the third record, ID 3. Deleting only marks
    // it with '*', and the file keeps its size.
    EXPECT_EQ(deleted[headerLength + 2 * recordLength], '*');
    EXPECT_EQ(deleted.size(), updated.size());
}

TEST_F(Sql, PackDropsDeletedRowsThroughATemporaryFile) {
    // This removes IDs 1 and 2, the rows of 2026.
    run(QStringLiteral("DELETE FROM \"%1\" WHERE AN=2026"));
    const qint64 before = QFileInfo(path).size();
    PackTable(path);
    const int recordLength = 1 + 12 + 6 + 20 + 20 + 8;
    // Two records of 67 bytes each, 134 bytes, leave the file.
    EXPECT_EQ(QFileInfo(path).size(), before - 2 * recordLength);
    EXPECT_EQ(ids(QStringLiteral("SELECT ID FROM \"%1\" ORDER BY ID")), QStringLiteral("3,4"));
    const QByteArray bytes = test::readAll(path);
    // The record count now reads 2.
    EXPECT_EQ(uchar(bytes[4]), 2);
    EXPECT_EQ(uchar(bytes.back()), 0x1A);
    // Only the table and its lock sidecar may remain. A temporary file left behind by the pack
    // would make this list non-empty.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("T.dbf"));
    left.removeAll(QStringLiteral(".T.dbf.lock"));
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    // Inserting after a pack continues the ids from the table's content.
    EXPECT_EQ(MaxInteger(path, QStringLiteral("ID")), 4);
}

TEST_F(Sql, LocksNestAndShareTheTableOfAFolder) {
    {
        // The test holds the exclusive lock itself, yet the insert and MaxInteger calls inside
        // still run, so this process's statements nest under its own lock.
        TableLock lock(path, TableLock::Exclusive);
        const qint64 max = MaxInteger(path, QStringLiteral("ID"));
        Query ins(QStringLiteral("INSERT INTO \"%1\" (ID) VALUES (:ID)").arg(path));
        ins.setInteger(QStringLiteral("ID"), max + 1);
        EXPECT_EQ(ins.execute(), 1);
        // The insert made ID 5, one past the fixture's maximum of 4.
        EXPECT_EQ(MaxInteger(path, QStringLiteral("ID")), 5); // remembered answer stays true
    }
    {
        TableLock shared(path, TableLock::Shared);
        // Under a shared lock a write throws, while a read still runs.
        EXPECT_THROW(run(QStringLiteral("DELETE FROM \"%1\" WHERE ID=5")), Error);
        EXPECT_EQ(ids(QStringLiteral("SELECT ID FROM \"%1\" WHERE ID=5")), QStringLiteral("5"));
    }
    // The lock path is found from a name in another case, so t.DBF and T.dbf share one lock.
    EXPECT_EQ(TableLock::lockPathFor(dir.filePath(QStringLiteral("t.DBF"))),
              FileLock::sidecarFor(path));
    // The remembered maximum follows deletes and updates of this process.
    run(QStringLiteral("DELETE FROM \"%1\" WHERE ID=5"));
    // After the delete the maximum is back at 4; after the update it is the new 40.
    EXPECT_EQ(MaxInteger(path, QStringLiteral("ID")), 4);
    run(QStringLiteral("UPDATE \"%1\" SET ID=40 WHERE ID=4"));
    EXPECT_EQ(MaxInteger(path, QStringLiteral("ID")), 40);
}

TEST_F(Sql, ResultSetNavigation) {
    Query q(QStringLiteral("SELECT ID, NUME FROM \"%1\" ORDER BY ID").arg(path));
    ResultSet rs = q.open();
    // There are four rows and two columns, with columns numbered from zero.
    EXPECT_EQ(rs.recordCount(), 4);
    EXPECT_EQ(rs.columnCount(), 2);
    EXPECT_EQ(rs.column(1).name, QStringLiteral("NUME"));
    // Walked as the readers walk it: fields by name in any case, row by row.
    QStringList walked;
    // Field names are given in other cases than the table's, and currentRow counts from zero.
    for (rs.first(); !rs.eof(); rs.next())
        walked << QStringLiteral("%1@%2:%3")
                      .arg(rs.asInteger(QStringLiteral("id")))
                      .arg(rs.currentRow())
                      .arg(rs.asText(QStringLiteral("Nume")));
    EXPECT_EQ(walked, QStringList({QStringLiteral("1@0:\u015Ecoala nou\u0103"),
                                   QStringLiteral("2@1:drum comunal"), QStringLiteral("3@2:Pod"),
                                   QStringLiteral("4@3:\u0163arc \u00eengr\u0103dit")}));
    rs.last();
    EXPECT_EQ(rs.asInteger(QStringLiteral("ID")), 4);
    // Moving past the last row reaches eof, where reading a field throws.
    rs.next();
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.asInteger(QStringLiteral("ID")), Error);
    rs.first();
    EXPECT_THROW(rs.asText(QStringLiteral("SUMA")), Error); // not selected
    // value takes the row, then the column. An out-of-range row (4) or column (2) gives null
    // instead of throwing.
    EXPECT_EQ(rs.value(0, 0).toVariant(), QVariant(qlonglong(1)));
    EXPECT_TRUE(rs.value(4, 0).isNull());
    EXPECT_TRUE(rs.value(0, 2).isNull());
}

TEST_F(Sql, RelativeNamesLiveInTheQueryFolder) {
    // "t" has no folder, no extension and another case; setFolder makes it resolve to the
    // fixture's T.dbf.
    Query q(QStringLiteral("SELECT COUNT(*) AS NR FROM t"));
    q.setFolder(dir.path());
    EXPECT_EQ(q.open().asInteger(QStringLiteral("NR")), 4);
}

TEST_F(Sql, AnIndependentReaderSeesTheSameValues) {
    QString python;
    // The first interpreter that can import dbfread is used. Without one, the test is skipped
    // rather than failed.
    for (const QString& candidate :
         {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import dbfread")});
        if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0) {
            python = candidate;
            break;
        }
    }
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with dbfread is not available";
    // The deleted row must not appear in what the reader prints.
    run(QStringLiteral("DELETE FROM \"%1\" WHERE ID=2"));
    // Each record prints as its values joined by '|', with null as empty. Strict decoding makes
    // any byte that is not valid Windows-1250 end the script with an error.
    const QString script = QStringLiteral(
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding='cp1250', char_decode_errors='strict')\n"
        "for r in t:\n"
        "    print('|'.join('' if v is None else str(v) for v in r.values()))\n");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, path});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Dates come back in ISO form, and the missing date of row 4 as an empty field.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              QStringLiteral("1|2026|\u015Ecoala nou\u0103|10.5|2026-02-01\n"
                             "3|2025|Pod|999999999999.99|2025-12-31\n"
                             "4|2027|\u0163arc \u00eengr\u0103dit|7.25|\n"));
}

TEST_F(Sql, RandomStatementsEndInRowsOrAnErrorNeverACrash) {
    // Word salad from the dialect's own vocabulary, with a fixed seed.
    const QStringList words = {
        QStringLiteral("SELECT"),  QStringLiteral("*"),      QStringLiteral("FROM"),
        QStringLiteral("\"%1\""),  QStringLiteral("WHERE"),  QStringLiteral("ID"),
        QStringLiteral("AN"),      QStringLiteral("NUME"),   QStringLiteral("="),
        QStringLiteral("<"),       QStringLiteral("<>"),     QStringLiteral("("),
        QStringLiteral(")"),       QStringLiteral("AND"),    QStringLiteral("OR"),
        QStringLiteral("NOT"),     QStringLiteral("UPPER"),  QStringLiteral("LIKE"),
        QStringLiteral("\"%a_\""), QStringLiteral(":P"),     QStringLiteral("12.5"),
        QStringLiteral("-"),       QStringLiteral(","),      QStringLiteral("ORDER"),
        QStringLiteral("BY"),      QStringLiteral("DESC"),   QStringLiteral("COUNT"),
        QStringLiteral("MAX"),     QStringLiteral("AS"),     QStringLiteral("INSERT"),
        QStringLiteral("INTO"),    QStringLiteral("VALUES"), QStringLiteral("UPDATE"),
        QStringLiteral("SET"),     QStringLiteral("DELETE"), QStringLiteral("\""),
        QStringLiteral(":"),       QStringLiteral(";"),      QStringLiteral("'")};
    // A fixed linear congruential generator keeps the 3000 statements the same on every run. The
    // shift drops the low bits, which cycle quickly.
    quint32 seed = 12345;
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(n));
    };
    int errors = 0;
    for (int i = 0; i < 3000; ++i) {
        QStringList s;
        // Every third statement starts with a valid SELECT prefix, so the salad also reaches the
        // WHERE parser.
        if (i % 3 == 0)
            s << QStringLiteral("SELECT * FROM \"%1\" WHERE");
        // Each statement gets between 1 and 12 words.
        const int n = 1 + rnd(12);
        for (int k = 0; k < n; ++k)
            s << words[rnd(int(words.size()))];
        Query q(s.join(u' ').arg(path));
        // Any :P in the statement finds a bound text.
        q.setText(QStringLiteral("P"), QStringLiteral("%o%"));
        try {
            q.execute();
        } catch (const Error&) {
            ++errors;
        }
    }
    // Most statements are nonsense and must throw Error rather than crash. Afterwards the table
    // must still open.
    EXPECT_GT(errors, 2500);
    EXPECT_NO_THROW(Query(QStringLiteral("SELECT * FROM \"%1\"").arg(path)).open());
}

// A change of several statements is a Batch: its writes appear at commit(),
// never on its own end, and a statement on its table must be handed it.
TEST_F(Sql, ABatchCommitsOnlyWhenAskedAndRollsBackOtherwise) {
    const QString insert = QStringLiteral("INSERT INTO \"%1\" (ID) VALUES (:ID)").arg(path);
    {
        // The batch holds the table until its scope ends or commit is called.
        Batch batch(path);
        Query q(insert);
        q.setInteger(QStringLiteral("ID"), 50);
        EXPECT_EQ(q.execute(batch), 1);
        // Given the batch, MaxInteger sees the uncommitted ID 50.
        EXPECT_EQ(MaxInteger(path, QStringLiteral("ID"), &batch), 50);
        // Outside the batch, on its table, a statement is refused (it would
        // not see the batch's rows, or would wait for its own lock).
        EXPECT_THROW(run(QStringLiteral("DELETE FROM \"%1\" WHERE ID=1")), Error);
        // A second batch on the same table is refused too.
        EXPECT_THROW(Batch{path}, Error);
    } // no commit: rolled back
    // The batch ended without commit, so ID 50 never reached the table.
    EXPECT_EQ(ids(QStringLiteral("SELECT ID FROM \"%1\" WHERE ID=50")), QString());
    {
        Batch batch(path);
        Query q(insert);
        q.setInteger(QStringLiteral("ID"), 51);
        q.execute(batch);
        batch.commit();
        // A second commit throws.
        EXPECT_THROW(batch.commit(), Error); // once
    }
    EXPECT_EQ(ids(QStringLiteral("SELECT ID FROM \"%1\" WHERE ID=51")), QStringLiteral("51"));
}
