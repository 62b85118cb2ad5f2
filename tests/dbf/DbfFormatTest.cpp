// Reading tables written by other programs, and refusing files that are not tables.
#include "core/Error.h"
#include "dbf/Query.h"
#include "tests/dbf/DbfBuilder.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;
using namespace corvalis::engine;
using corvalis::test::buildDbf;
using corvalis::test::DbfSpec;
using corvalis::test::FieldSpec;
using corvalis::test::padNumber;
using corvalis::test::padText;

namespace {

// One column of each kind: character, numeric, date and logical. A record is 1 + 10 + 12 + 8 + 1 =
// 32 bytes, which the offsets in the broken-header cases rely on.
const QList<FieldSpec> kFields = {
    {"NAME", 'C', 10}, {"SUMA", 'N', 12, 2}, {"DATA", 'D', 8}, {"OK", 'L', 1}};

// Each row starts with its flag byte, a blank for live and '*' for deleted. The third row has a
// blank number, a blank date and '?' as its logical, all of which read back as nulls. Its name
// begins with a byte outside ASCII, and the expected output checks how the reader converts it.
QList<QByteArray> sampleRows() {
    // A live row, a deleted one, and a row of blanks (nulls) with a cedilla letter.
    return {" " + padText("Alpha", 10) + padNumber("12.50", 12) + "20261231" + "T",
            "*" + padText("Gone", 10) + padNumber("1", 12) + "20260101" + "F",
            " " +
                padText("\xBA"
                        "coala",
                        10) +
                padNumber("", 12) + "        " + "?"};
}

// Renders each row as NAME|SUMA|DATA|OK and joins the rows with ';'. Null numbers and logicals
// print as "null", and a null date prints empty. The deleted row is not returned, so two rows
// appear.
QString selectAll(const QString& path) {
    ResultSet rs = Query(QStringLiteral("SELECT * FROM \"%1\"").arg(path)).open();
    QStringList out;
    for (rs.first(); !rs.eof(); rs.next())
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(rs.asText(QStringLiteral("NAME")),
                        rs.isNull(QStringLiteral("SUMA"))
                            ? QStringLiteral("null")
                            : rs.asAmount(QStringLiteral("SUMA")).formatPlain(),
                        rs.asDate(QStringLiteral("DATA")).toString(QStringLiteral("yyyy-MM-dd")),
                        rs.isNull(QStringLiteral("OK")) ? QStringLiteral("null")
                                                        : rs.asText(QStringLiteral("OK")));
    return out.join(u';');
}

} // namespace

TEST(DbfFormat, ReadsOtherProgramsConventions) {
    struct Case {
        const char* what;
        DbfSpec spec;
        int extraRows; // rows after the declared count (ignored)
    };
    // The braces fill DbfSpec positionally: version, level7, backlink, endMark, countOverride.
    const Case cases[] = {
        {"dBase III", {0x03}, 0},
        {"dBase III with memo", {0x83}, 0},
        {"dBase IV with memo", {0x8B}, 0},
        {"dBase 5", {0x05}, 0},
        {"dBase 7", {0x04, true}, 0},
        {"dBase 7 with memo", {0x8C, true}, 0},
        {"Visual FoxPro", {0x30, false, 263}, 0},
        {"no end mark", {0x03, false, 0, false}, 0},
        {"count below the rows in the file", {0x03, false, 0, true, 3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("T.dbf"));
        QList<QByteArray> rows = sampleRows();
        // With a count of 3 and four rows written, the fourth row lies past the declared count and
        // must never show.
        for (int i = 0; i < c.extraRows; ++i)
            rows << " " + padText("Extra", 10) + padNumber("9", 12) + "20260101" + "T";
        test::writeAll(path, buildDbf(c.spec, kFields, rows));
        // Every layout must read to the same two live rows.
        EXPECT_EQ(selectAll(path), QStringLiteral("Alpha|12.50|2026-12-31|T;"
                                                  "\u015Fcoala|null||null"));
    }
}

TEST(DbfFormat, ReadsBinaryColumnsOfLaterVersions) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("B.dbf"));
    // dBase 7 integer: big-endian with the sign bit flipped; currency: 8-byte ten-thousandths.
    QByteArray row(" ");
    // dBase 7 flips the top bit: 80000005 becomes 00000005, which is 5, and 7FFFFFFD becomes
    // FFFFFFFD, which is -3.
    row += QByteArray::fromHex("80000005");
    row += QByteArray::fromHex("7F FF FF FD");
    test::writeAll(path, buildDbf({0x04, true}, {{"A", 'I', 4}, {"B", 'I', 4}}, {row}));
    ResultSet rs = Query(QStringLiteral("SELECT * FROM \"%1\"").arg(path)).open();
    EXPECT_EQ(rs.asInteger(QStringLiteral("A")), 5);
    EXPECT_EQ(rs.asInteger(QStringLiteral("B")), -3);

    const QString fox = dir.filePath(QStringLiteral("F.dbf"));
    QByteArray frow(" ");
    // Visual FoxPro stores integers little-endian with no bit flipped.
    frow += QByteArray::fromHex("FEFFFFFF");         // -2, little-endian
    frow += QByteArray::fromHex("3930000000000000"); // 12345 / 10000 = 1.2345
    test::writeAll(fox, buildDbf({0x30, false, 263}, {{"I", 'I', 4}, {"Y", 'Y', 8}}, {frow}));
    rs = Query(QStringLiteral("SELECT * FROM \"%1\"").arg(fox)).open();
    EXPECT_EQ(rs.asInteger(QStringLiteral("I")), -2);
    // The currency value maps straight onto Amount's raw value, since both count ten-thousandths.
    EXPECT_EQ(rs.asAmount(QStringLiteral("Y")).raw(), 12345);
}

// The file is written in upper case and looked up in mixed and lower case. COUNT gives 2 because
// the deleted row is not counted.
TEST(DbfFormat, FindsTableFilesWithoutRegardToCase) {
    QTemporaryDir dir;
    test::writeAll(dir.filePath(QStringLiteral("LOG.DBF")), buildDbf({}, kFields, sampleRows()));
    EXPECT_TRUE(TableExists(dir.filePath(QStringLiteral("Log.dbf"))));
    EXPECT_EQ(Query(QStringLiteral("SELECT COUNT(*) AS NR FROM \"%1\"")
                        .arg(dir.filePath(QStringLiteral("log.dbf"))))
                  .open()
                  .asInteger(QStringLiteral("NR")),
              2);
}

TEST(DbfFormat, TheHeaderDatesTheLastChangeByTheProgramsClock) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("T.dbf"));
    const struct {
        const char* statement;
        QDate day;
    } cases[] = {
        {"CREATE TABLE \"%1\" (NAME CHAR(10), SUMA DECIMAL(5,0))", QDate(2031, 3, 4)},
        {"INSERT INTO \"%1\" (NAME, SUMA) VALUES (\"a\", 1)", QDate(2032, 5, 6)},
        {"UPDATE \"%1\" SET SUMA=2", QDate(2033, 7, 8)}, // in place, through the journal
        {"DELETE FROM \"%1\" WHERE SUMA=2", QDate(2034, 9, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // FixedClock sets the time the engine sees while the statement runs.
        const test::FixedClock clock(QDateTime(c.day, QTime(23, 59)));
        Query(QString::fromUtf8(c.statement).arg(path)).execute();
        const QByteArray header = test::readAll(path).left(4);
        ASSERT_EQ(header.size(), 4);
        // Header bytes 1 to 3 hold the year minus 1900, the month and the day, and every kind of
        // change must restamp them.
        EXPECT_EQ(QDate(1900 + quint8(header[1]), quint8(header[2]), quint8(header[3])), c.day);
    }
}

namespace {

// The baseline has no end mark, so cutting bytes off the end removes row data rather than just the
// mark.
QByteArray validFile() {
    return buildDbf({0x03, false, 0, false}, kFields, sampleRows());
}

// Writes a 16-bit value little-endian in place, the byte order of the header's length fields.
void put16(QByteArray& b, int at, int v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void put32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Every operation of the engine on `path` raises Error or succeeds; none crashes.
int failures(const QString& path, bool withPack = true) {
    // Counts the statements that raise Error. A refused file fails all five statements and the
    // pack, so callers expect 6, or 5 without the pack.
    int n = 0;
    const QString q = QStringLiteral("\"%1\"").arg(path);
    const QStringList statements = {
        QStringLiteral("SELECT * FROM ") + q,
        QStringLiteral("SELECT COUNT(*) AS NR FROM ") + q,
        QStringLiteral("INSERT INTO ") + q + QStringLiteral(" (NAME) VALUES (\"x\")"),
        QStringLiteral("UPDATE ") + q + QStringLiteral(" SET NAME=\"y\""),
        QStringLiteral("DELETE FROM ") + q + QStringLiteral(" WHERE NAME=\"y\""),
    };
    for (const QString& s : statements) {
        try {
            Query(s).execute();
        } catch (const Error& e) {
            // Each refusal must carry a message.
            EXPECT_FALSE(e.message().isEmpty());
            ++n;
        }
    }
    if (!withPack)
        return n;
    // PackTable is tried separately because it is not a statement.
    try {
        PackTable(path);
    } catch (const Error&) {
        ++n;
    }
    return n;
}

} // namespace

TEST(DbfFormat, RefusesFilesThatAreNotTables) {
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> breakIt;
        const char* expected; // part of the message
    };
    // Offsets follow the dBase III layout: bytes 4 to 7 hold the row count, 8 to 9 the header
    // length and 10 to 11 the record length. Descriptors start at 32, 32 bytes each, with the
    // length byte at 16 within one. So 32 + 64 + 16 is the length byte of DATA, the third field.
    const Case cases[] = {
        {"empty file", [](QByteArray& b) { b.clear(); }, "prea scurt"},
        {"shorter than a header", [](QByteArray& b) { b.truncate(20); }, "prea scurt"},
        {"unknown version byte", [](QByteArray& b) { b[0] = char(0x99); }, "necunoscut"},
        {"header length beyond the file", [](QByteArray& b) { put16(b, 8, 0xFFFF); }, "antetului"},
        {"header length too small", [](QByteArray& b) { put16(b, 8, 33); }, "antetului"},
        {"record length zero", [](QByteArray& b) { put16(b, 10, 0); }, "inregistrarii"},
        {"field of length zero", [](QByteArray& b) { b[32 + 16] = 0; }, "lungimea 0"},
        {"date field of odd size", [](QByteArray& b) { b[32 + 64 + 16] = 4; }, "lungime gresita"},
        {"fields beyond the record", [](QByteArray& b) { put16(b, 10, 12); }, "depasesc"},
        {"no fields", [](QByteArray& b) { b[32] = 0x0D; }, "nu are coloane"},
        {"two billion rows in a small file", [](QByteArray& b) { put32(b, 4, 2000000000u); },
         "mai putine inregistrari"},
        {"truncated last row", [](QByteArray& b) { b.chop(5); }, "mai putine inregistrari"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("T.dbf"));
        // Each case breaks a fresh copy of the valid file.
        QByteArray bytes = validFile();
        c.breakIt(bytes);
        test::writeAll(path, bytes);
        try {
            Query(QStringLiteral("SELECT * FROM \"%1\"").arg(path)).open();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))) << e.what();
            // The message must also name the file.
            EXPECT_TRUE(e.message().contains(QStringLiteral("T.dbf"))) << e.what();
        }
        // The writing statements and the pack must refuse the broken file as well.
        EXPECT_EQ(failures(path), 6);
        // Comparing bytes after the writing statements shows that a refusal leaves the file as it
        // was.
        EXPECT_EQ(test::readAll(path), bytes) << "a refused file stays untouched";
    }
}

// A damaged header or a cut file is either refused by every statement, with a
// message naming the table and the file left byte for byte as it was, or read
// as a table of no more rows than the file holds.
TEST(DbfFormat, EveryBrokenHeaderByteAndEveryTruncationIsRefusedWholeOrReadWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("T.dbf"));
    const QByteArray good = validFile();
    // 32 + 4 × 32 + 1 = 161 bytes, the header of the baseline.
    const int headerLength = 32 + 32 * int(kFields.size()) + 1;
    const int rowsInFile = int(sampleRows().size());
    int refused = 0, read = 0;
    // A refusal is detected by rows staying at -1. A refused file must then fail all five
    // statements and stay unchanged, while a file that is read may show at most the three rows it
    // holds.
    auto check = [&](const QByteArray& bytes, bool mustRefuse) {
        test::writeAll(path, bytes);
        qint64 rows = -1;
        try {
            rows = Query(QStringLiteral("SELECT COUNT(*) AS NR FROM \"%1\"").arg(path))
                       .open()
                       .asInteger(QStringLiteral("NR"));
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("T.dbf"))) << e.what();
        }
        if (rows < 0) {
            ++refused;
            EXPECT_EQ(failures(path, false), 5);
            EXPECT_EQ(test::readAll(path), bytes) << "a refused file stays untouched";
            return;
        }
        ++read;
        // A cut file must never be read.
        EXPECT_FALSE(mustRefuse);
        EXPECT_LE(rows, rowsInFile);
    };
    // The main header and the first field descriptor hold every kind of byte;
    // the other descriptors repeat the first.
    for (int at = 0; at < 64 && at < headerLength; ++at)
        for (char v : {char(0x00), char(0xFF), char(0x0D)}) {
            SCOPED_TRACE(QStringLiteral("byte %1 set to %2").arg(at).arg(quint8(v)).toStdString());
            QByteArray b = good;
            b[at] = v;
            // Each byte is set to zero, all ones and the terminator value, the values most likely
            // to upset length and end checks.
            check(b, false);
        }
    // The header counts three rows: every cut leaves fewer, and is refused.
    for (qsizetype size = 0; size < good.size(); size += size < headerLength + 8 ? 1 : 7) {
        // The step is 1 through the header and the first 8 bytes after it, then 7, so every cut
        // inside the header is tried while the rows are sampled.
        SCOPED_TRACE(QStringLiteral("cut at %1").arg(size).toStdString());
        check(good.left(size), true);
    }
    // Both outcomes were met, so both halves of the promise were checked.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

TEST(DbfFormat, ANumberTooLargeToReadIsRefusedNamingItsField) {
    struct Case {
        const char* what;
        QByteArray digits;
        bool refused;
    } cases[] = {
        {"255 nines", QByteArray(255, '9'), true},
        {"twenty digits", QByteArray("12345678901234567890"), true},
        {"exponent beyond the range", QByteArray("1.5E+300"), true},
        {"fits", QByteArray("123456789012.25"), false},
        {"not a number", QByteArray("abc"), false}, // unreadable text stays null
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("T.dbf"));
        const QList<test::FieldSpec> fields = {{"MARE", 'N', 255, 0}};
        // The column is 255 characters wide, the most a one-byte length allows, and each case
        // right-aligns its digits in it.
        QByteArray row = " " + QByteArray(255 - c.digits.size(), ' ') + c.digits;
        test::writeAll(path, buildDbf({}, fields, {row}));
        engine::Query q(QStringLiteral("SELECT * FROM \"%1\"").arg(path));
        try {
            const engine::ResultSet rs = q.open();
            // Fetching the value forces the number to be parsed. An overflowing number must raise
            // Error naming MARE, while text that is no number reads as null.
            const engine::Value v = rs.value(0, 0);
            EXPECT_FALSE(c.refused) << "read as " << v.toText().toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(c.refused);
            EXPECT_TRUE(e.message().contains(QStringLiteral("MARE"))) << e.message().toStdString();
        }
    }
}
