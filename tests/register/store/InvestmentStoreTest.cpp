/*
 * Exercises the store's functions against a real Corvalis.dbf in a temporary folder. Tests save
 * positions through SavePosition or SaveNewPositions and read them back with LoadYear,
 * LoadPosition or CountYear. They check both the returned values and the table itself through
 * engine::Query. Rows that the store would refuse are written directly with sql(), as another
 * program would write them, to test how loading and copying react to them. Failures are checked by
 * the Romanian message that messageOf takes from the thrown Error.
 */
#include "register/store/InvestmentStore.h"
#include "core/Error.h"
#include "dbf/Query.h"
#include "register/model/Classification.h"
#include "register/model/PositionRules.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;
using namespace corvalis::store;

namespace {

// Every position carries the same two nonzero amounts, so comparing loaded rows with saved ones
// also covers the amount columns.
TInvestitie position(int year, const QString& name, int grup = 14) {
    TInvestitie p;
    p.ANUL = year;
    p.GRUP = grup;
    p.NUME = name;
    // Raw values keep four decimal places: 1234500 / 10000 = 123.45.
    p.V[0][1] = Amount::fromRaw(1234500); // 123.45
    p.V[1][5] = Amount::fromInt(7);
    return p;
}

// A normal return gives the marker "(no error)". An exception that is not an Error is not caught
// and leaves the test.
QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Counts every row in the file, whatever its year, without going through the store's own reading.
int rowsInFile(const QString& folder) {
    return engine::Query(QStringLiteral("SELECT COUNT(*) AS NR FROM \"%1\"").arg(TablePath(folder)))
        .open()
        .asInteger(QStringLiteral("NR"));
}

// The text's %1 receives the table's path. The statement runs as written, without the store's
// checks.
void sql(const QString& folder, const QString& text) {
    engine::Query(text.arg(TablePath(folder))).execute();
}

} // namespace

// The folder a/b/Data does not exist yet. The first save must create it and the table, and give id
// 1.
TEST(InvestmentStore, FirstSaveCreatesFolderAndTableAndGetsIdOne) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/b/Data"));
    TInvestitie p = position(2026, QStringLiteral("Modernizare drum comunal DC 12"));
    SavePosition(folder, p);
    EXPECT_EQ(p.IDINV, 1);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Corvalis.dbf")));
    const TInvestitieList year = LoadYear(folder, 2026);
    ASSERT_EQ(year.size(), 1);
    EXPECT_EQ(year[0], p);
    // The classification columns are copied from the model on save.
    engine::ResultSet rs =
        engine::Query(QStringLiteral("SELECT CAPITOL, TITLU FROM \"%1\"").arg(TablePath(folder)))
            .open();
    // CAPITOL and TITLU were never set on the position, so their values in the table can only come
    // from the model entry for group 14.
    EXPECT_EQ(rs.asText(QStringLiteral("CAPITOL")), QString::fromUtf16(classification(14).CAPITOL));
    EXPECT_EQ(rs.asText(QStringLiteral("TITLU")), QString::fromUtf16(classification(14).TITLU));
}

TEST(InvestmentStore, LongNamesSplitAndComeBackUnchanged) {
    QTemporaryDir dir;
    const QString a254 = QString(254, u'a');
    // 254 characters fill NUME1 exactly, and 255 spill one 'Z' into NUME2. A blank falls at
    // character 254, 508 characters are comma-below letters, and the last name mixes letters and
    // quotes.
    const QString names[] = {
        a254,
        a254 + u'Z',
        QString(253, u'b') + QStringLiteral(" continuare dupa un blanc"),
        QString(508, u'\u0219'),
        QStringLiteral("\u0218coal\u0103 \u00een \u021Ara \"Veche\""),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.size());
        TInvestitie p = position(2030, name);
        SavePosition(dir.path(), p);
        TInvestitie back;
        // All names are saved into 2030, so the row is found by its id and not by its place in the
        // year.
        for (const TInvestitie& q : LoadYear(dir.path(), 2030))
            if (q.IDINV == p.IDINV)
                back = q;
        // Comma-below letters are kept as their cedilla twins.
        QString expected = name;
        // The comma-below letters are replaced by their cedilla forms, which is how the stored
        // name reads back.
        expected.replace(u'\u0219', u'\u015F').replace(u'\u0218', u'\u015E');
        expected.replace(u'\u021A', u'\u0162');
        EXPECT_EQ(back.NUME, expected);
    }
    // Ids 1 and 2 are the 254- and 255-character names. The first leaves NUME2 empty, and the
    // second holds only the 'Z'.
    engine::ResultSet rs =
        engine::Query(QStringLiteral("SELECT NUME2 FROM \"%1\" WHERE IDINV<=2 ORDER BY IDINV")
                          .arg(TablePath(dir.path())))
            .open();
    EXPECT_EQ(rs.asText(QStringLiteral("NUME2")), QString());
    rs.next();
    EXPECT_EQ(rs.asText(QStringLiteral("NUME2")), QStringLiteral("Z"));
}

// Each bad change is tried on a new position, whose id must stay 0, and on the saved seed, whose
// id must not change. At the end the table's bytes must be untouched by every refusal.
TEST(InvestmentStore, RefusesBadPositionsWithTheFirstFailingRule) {
    QTemporaryDir dir;
    TInvestitie seed = position(2026, QStringLiteral("existenta"));
    SavePosition(dir.path(), seed);
    struct Case {
        const char* what;
        std::function<void(TInvestitie&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"group 0 and year 1999", [](TInvestitie& p) { p.GRUP = 0, p.ANUL = 1999; },
         "Selectati incadrarea in model."},
        {"group 31", [](TInvestitie& p) { p.GRUP = 31; }, "Selectati incadrarea in model."},
        {"year 1999", [](TInvestitie& p) { p.ANUL = 1999; },
         "Anul trebuie sa fie intre 2000 si 2100."},
        {"year 2101", [](TInvestitie& p) { p.ANUL = 2101; },
         "Anul trebuie sa fie intre 2000 si 2100."},
        {"509 characters", [](TInvestitie& p) { p.NUME = QString(509, u'x'); },
         "Denumirea trebuie sa aiba intre 1 si 508 caractere."},
        {"only blanks", [](TInvestitie& p) { p.NUME = QStringLiteral("   "); },
         "Denumirea trebuie sa aiba intre 1 si 508 caractere."},
        {"type X", [](TInvestitie& p) { p.TIP = QStringLiteral("X"); }, "Tip de pozitie incorect."},
        {"12.345", [](TInvestitie& p) { p.V[1][2] = Amount::fromRaw(123450); },
         "Sumele pot avea cel mult 2 zecimale."},
        {"negative", [](TInvestitie& p) { p.V[0][0] = Amount::fromInt(-1); },
         "Sumele trebuie sa fie intre 0 si 999999999999.99 mii lei."},
        {"too large",
         [](TInvestitie& p) { p.V[0][3] = Amount::fromRaw(rules::kMaxAmountRaw + 100); },
         "Sumele trebuie sa fie intre 0 si 999999999999.99 mii lei."},
        {"first failing amount decides",
         [](TInvestitie& p) {
             p.V[0][4] = Amount::fromRaw(5);
             p.V[1][0] = Amount::fromInt(-3);
         },
         "Sumele pot avea cel mult 2 zecimale."},
        {"a letter Windows-1250 does not have",
         [](TInvestitie& p) { p.NUME = QStringLiteral("pod \u4e2d"); }, "U+4E2D"},
    };
    const QByteArray before = test::readAll(TablePath(dir.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TInvestitie p = position(2026, QStringLiteral("noua"));
        c.change(p);
        EXPECT_TRUE(
            messageOf([&] { SavePosition(dir.path(), p); }).contains(QString::fromUtf8(c.message)));
        EXPECT_EQ(p.IDINV, 0);
        TInvestitie existing = seed;
        c.change(existing);
        // For the seed only some error is required, since its text may differ from the one for a
        // new position.
        EXPECT_NE(messageOf([&] { SavePosition(dir.path(), existing); }), u"(no error)");
        EXPECT_EQ(existing.IDINV, seed.IDINV);
    }
    EXPECT_EQ(test::readAll(TablePath(dir.path())), before);
}

// A position deleted by someone else can be neither saved nor deleted again, each with its own
// message. The other row still saves, even with the largest amount.
TEST(InvestmentStore, ChangesOfRowsOthersDeletedAreRefused) {
    QTemporaryDir dir;
    TInvestitie p = position(2026, QStringLiteral("unu"));
    SavePosition(dir.path(), p);
    TInvestitie q = position(2026, QStringLiteral("doi"));
    SavePosition(dir.path(), q);
    EXPECT_EQ(q.IDINV, 2);
    DeletePosition(dir.path(), p.IDINV);
    p.NUME = QStringLiteral("schimbat");
    EXPECT_EQ(messageOf([&] { SavePosition(dir.path(), p); }),
              QStringLiteral("Pozitia nu a putut fi salvata. Reincarcati lista."));
    EXPECT_EQ(messageOf([&] { DeletePosition(dir.path(), p.IDINV); }),
              QStringLiteral("Pozitia nu mai exista. Reincarcati lista."));
    EXPECT_EQ(rowsInFile(dir.path()), 1);
    q.NUME = QStringLiteral("doi bis");
    q.V[1][1] = Amount::fromRaw(9999999999999900);
    SavePosition(dir.path(), q);
    EXPECT_EQ(LoadYear(dir.path(), 2026), TInvestitieList{q});
    // Ids are never reused while a higher one exists.
    TInvestitie r = position(2026, QStringLiteral("trei"));
    SavePosition(dir.path(), r);
    // Id 1 was deleted, but id 2 still exists, so the new position gets 3 and not the freed 1.
    EXPECT_EQ(r.IDINV, 3);
}

TEST(InvestmentStore, DeleteYear) {
    QTemporaryDir dir;
    // With no table, DeleteYear returns 0 and does not create the file.
    EXPECT_EQ(DeleteYear(dir.path(), 2026), 0); // no table
    EXPECT_FALSE(QFileInfo::exists(TablePath(dir.path())));
    for (int i = 0; i < 3; ++i) {
        TInvestitie p = position(2026, QStringLiteral("p%1").arg(i));
        SavePosition(dir.path(), p);
    }
    TInvestitie other = position(2027, QStringLiteral("alt an"));
    SavePosition(dir.path(), other);
    EXPECT_EQ(DeleteYear(dir.path(), 2025), 0);
    EXPECT_EQ(DeleteYear(dir.path(), 2026), 3);
    EXPECT_EQ(LoadYear(dir.path(), 2027).size(), 1);
    // Years outside 2000 to 2100 are refused before anything is deleted.
    for (int year : {1999, 2101})
        EXPECT_EQ(messageOf([&] { DeleteYear(dir.path(), year); }),
                  QStringLiteral("Anul ales nu este valid."));
}

TEST(InvestmentStore, CountYearAndLoadPositionReadOnlyWhatIsAsked) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // Like DeleteYear, these reads on a missing table return nothing and must not create the file.
    EXPECT_EQ(CountYear(d, 2026), 0); // no table: nothing, and none is made
    EXPECT_EQ(LoadPosition(d, 1), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(TablePath(d)));

    TInvestitie a = position(2026, QStringLiteral("unu"));
    TInvestitie b = position(2026, QString(300, u'x') + QStringLiteral(" lung"), 3);
    TInvestitie c = position(2027, QStringLiteral("alt an"));
    b.TIP = QStringLiteral("S");
    b.LINIE = 12;
    for (TInvestitie* p : {&a, &b, &c})
        SavePosition(d, *p);
    EXPECT_EQ(CountYear(d, 2026), 2);
    EXPECT_EQ(CountYear(d, 2027), 1);
    EXPECT_EQ(CountYear(d, 2025), 0);
    // One position comes back exactly as saved, whatever its year.
    EXPECT_EQ(LoadPosition(d, b.IDINV), b);
    EXPECT_EQ(LoadPosition(d, c.IDINV), c);
    EXPECT_EQ(LoadPosition(d, 99), std::nullopt);
    // No position has id 0, the id a position has before its first save.
    EXPECT_EQ(LoadPosition(d, 0), std::nullopt);
    DeletePosition(d, a.IDINV);
    EXPECT_EQ(LoadPosition(d, a.IDINV), std::nullopt) << "deleted meanwhile";
    EXPECT_EQ(CountYear(d, 2026), 1);
}

// The target year must differ from the source and lie within 2000 to 2100. An empty source is
// refused, and so is a target that already has data. The copies keep every field but the year and
// get new ids.
TEST(InvestmentStore, CopyYear) {
    QTemporaryDir dir;
    const QString d = dir.path();
    TInvestitieList source;
    for (int i = 0; i < 3; ++i) {
        TInvestitie p = position(2026, QStringLiteral("pozitia %1").arg(i), 10 + i);
        p.LINIE = i;
        p.TIP = i == 2 ? QStringLiteral("S") : QStringLiteral("P");
        SavePosition(d, p);
        source << p;
    }
    EXPECT_EQ(messageOf([&] { CopyYear(d, 2026, 2026); }),
              QStringLiteral("Anul destinatie nu este valid."));
    EXPECT_EQ(messageOf([&] { CopyYear(d, 2100, 2101); }),
              QStringLiteral("Anul destinatie nu este valid."));
    EXPECT_EQ(messageOf([&] { CopyYear(d, 2030, 2031); }),
              QStringLiteral("Nu exista pozitii de copiat."));
    // The target is checked before the source: an empty source still gets this message.
    TInvestitie blocker = position(2041, QStringLiteral("ocupa anul"));
    SavePosition(d, blocker);
    EXPECT_EQ(messageOf([&] { CopyYear(d, 2040, 2041); }),
              QStringLiteral("Exista deja date pentru anul destinatie."));

    CopyYear(d, 2026, 2027);
    const TInvestitieList copies = LoadYear(d, 2027);
    ASSERT_EQ(copies.size(), 3);
    for (int i = 0; i < 3; ++i) {
        TInvestitie expected = source[i];
        expected.ANUL = 2027;
        // The three sources have ids 1 to 3 and the blocker 4, so the copies get 5, 6 and 7 in
        // source order.
        expected.IDINV = blocker.IDINV + 1 + i; // consecutive, in source order
        EXPECT_EQ(copies[i], expected);
    }
}

// A row with V00 = -1 is inserted directly with id 5, and the later 2028 save gets id 6. CopyYear
// refuses that row while copying, removes every copy it made, and leaves 2028 untouched.
TEST(InvestmentStore, CopyYearUndoesItselfWhenASaveFails) {
    QTemporaryDir dir;
    const QString d = dir.path();
    TInvestitie good = position(2026, QStringLiteral("buna"));
    SavePosition(d, good);
    // A row another program wrote with a negative amount cannot be saved again.
    sql(d, QStringLiteral("INSERT INTO \"%1\" (IDINV,ANUL,GRUP,LINIE,TIP,NUME1,NUMELEN,V00) "
                          "VALUES (5,2026,3,0,\"P\",\"rea\",3,-1)"));
    TInvestitie later = position(2028, QStringLiteral("alt an"));
    SavePosition(d, later);
    EXPECT_EQ(messageOf([&] { CopyYear(d, 2026, 2027); }),
              QStringLiteral("Sumele trebuie sa fie intre 0 si 999999999999.99 mii lei."));
    EXPECT_TRUE(LoadYear(d, 2027).isEmpty());
    EXPECT_EQ(LoadYear(d, 2028).size(), 1);
}

// A stored group of 31 has no classification. Both loading and copying stop on it, and the message
// names the row's IDINV, 8.
TEST(InvestmentStore, UnknownGroupStopsTheLoad) {
    QTemporaryDir dir;
    const QString d = dir.path();
    TInvestitie good = position(2026, QStringLiteral("buna"));
    SavePosition(d, good);
    sql(d, QStringLiteral("INSERT INTO \"%1\" (IDINV,ANUL,GRUP,TIP,NUME1,NUMELEN) "
                          "VALUES (8,2026,31,\"P\",\"x\",1)"));
    EXPECT_EQ(messageOf([&] { LoadYear(d, 2026); }),
              QStringLiteral("Incadrare necunoscuta la pozitia 8."));
    EXPECT_EQ(messageOf([&] { CopyYear(d, 2026, 2027); }),
              QStringLiteral("Incadrare necunoscuta la pozitia 8."));
}

// The batch gets consecutive ids after the existing 1, that is 2 to 4. A batch whose third name
// cannot be encoded leaves no rows and all ids at 0, so the file still has 4 rows.
TEST(InvestmentStore, SaveNewPositionsIsAllOrNothing) {
    QTemporaryDir dir;
    const QString d = dir.path();
    TInvestitie first = position(2026, QStringLiteral("existenta"));
    SavePosition(d, first);
    TInvestitieList batch{position(2027, QStringLiteral("a")), position(2027, QStringLiteral("b")),
                          position(2027, QStringLiteral("c"))};
    SaveNewPositions(d, batch);
    EXPECT_EQ(batch[0].IDINV, 2);
    EXPECT_EQ(batch[2].IDINV, 4);
    EXPECT_EQ(LoadYear(d, 2027), batch);

    // Fails on the third row while writing: the two written rows are removed again.
    TInvestitieList bad{position(2028, QStringLiteral("x")), position(2028, QStringLiteral("y")),
                        position(2028, QStringLiteral("z \u4e2d"))};
    EXPECT_TRUE(messageOf([&] { SaveNewPositions(d, bad); }).contains(QStringLiteral("U+4E2D")));
    for (const TInvestitie& p : bad)
        EXPECT_EQ(p.IDINV, 0);
    EXPECT_TRUE(LoadYear(d, 2028).isEmpty());
    EXPECT_EQ(rowsInFile(d), 4);

    // The invalid year is in the second position, yet the first is not written either.
    TInvestitieList invalid{position(2028, QStringLiteral("ok")),
                            position(1999, QStringLiteral("an"))};
    EXPECT_EQ(messageOf([&] { SaveNewPositions(d, invalid); }),
              QStringLiteral("Anul trebuie sa fie intre 2000 si 2100."));
    EXPECT_TRUE(LoadYear(d, 2028).isEmpty());
}

// Two shells each add 200 positions through the command-line tool at the same time. The 400 rows
// must carry 400 different ids, and the highest must be 400, so no id was skipped.
TEST(InvestmentStore, TwoProcessesAddingAtOnceNeverShareAnId) {
    const QString cli = test::toolPath(QStringLiteral("corvalis-cli"));
    if (cli.isEmpty())
        GTEST_SKIP() << "corvalis-cli is not built";
    QTemporaryDir dir;
    // In the shell, $0 is the tool's path, $1 the data folder and $2 the label that keeps the two
    // processes' names apart.
    const QString script = QStringLiteral(
        "i=0; while [ $i -lt 200 ]; do i=$((i+1)); \"$0\" add --data \"$1\" --year 2026 "
        "--group 5 --name \"proces $2 nr $i\" --row1 0,1,0,0,0,0 --row2 0,0,0,0,0,0 "
        ">/dev/null || exit 1; done");
    QProcess a, b;
    a.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), script, cli, dir.path(), QStringLiteral("A")});
    b.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), script, cli, dir.path(), QStringLiteral("B")});
    // Each shell gets up to 240000 ms, 4 minutes, for its 200 runs.
    ASSERT_TRUE(a.waitForFinished(240000));
    ASSERT_TRUE(b.waitForFinished(240000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    const TInvestitieList all = LoadYear(dir.path(), 2026);
    ASSERT_EQ(all.size(), 400);
    QSet<int> ids;
    for (const TInvestitie& p : all)
        ids.insert(p.IDINV);
    EXPECT_EQ(ids.size(), 400);
    EXPECT_EQ(all.back().IDINV, 400);
}

// An id of 2^32 + 1 is read, loaded, deleted and followed whole. The next id comes from the
// highest in any year, so 4294967298 follows the 2027 row. In a table whose IDINV column allows a
// fraction, the values 2.5 and -3 are refused with a message naming the value.
TEST(InvestmentStore, IdsPastAnIntAreReadWholeAndOddValuesRefused) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    TInvestitie first = position(2026, QStringLiteral("Unu"));
    SavePosition(folder, first); // IDINV 1
    // Written by another program: 2^32 + 1 is IDINV 1 again once cut to 32 bits.
    sql(folder, QStringLiteral("INSERT INTO \"%1\" (IDINV,ANUL,GRUP,LINIE,TIP,NUME1,NUMELEN) "
                               "VALUES (4294967297,2026,14,0,\"P\",\"Mare\",4)"));
    const TInvestitieList year = LoadYear(folder, 2026);
    ASSERT_EQ(year.size(), 2);
    EXPECT_EQ(year[1].IDINV, 4294967297);
    ASSERT_TRUE(LoadPosition(folder, 4294967297));
    EXPECT_EQ(LoadPosition(folder, 4294967297)->NUME, "Mare");
    // Deleting the big id removes that row, not the position with id 1.
    DeletePosition(folder, 4294967297);
    const TInvestitieList left = LoadYear(folder, 2026);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].NUME, "Unu");
    // The next new position follows the highest id, whatever its size.
    sql(folder, QStringLiteral("INSERT INTO \"%1\" (IDINV,ANUL,GRUP,LINIE,TIP,NUME1,NUMELEN) "
                               "VALUES (4294967297,2027,14,0,\"P\",\"Mare\",4)"));
    TInvestitie next = position(2026, QStringLiteral("Doi"));
    SavePosition(folder, next);
    EXPECT_EQ(next.IDINV, 4294967298);

    // Ids the program cannot use (a fraction, a negative id) are refused by name.
    for (const char* id : {"2.5", "-3"}) {
        QTemporaryDir other;
        sql(other.path(),
            QStringLiteral("CREATE TABLE \"%1\" (IDINV DECIMAL(10,1), ANUL DECIMAL(4,0), "
                           "GRUP DECIMAL(4,0), LINIE DECIMAL(5,0), TIP CHAR(1), "
                           "NUME1 CHAR(254), NUME2 CHAR(254), NUMELEN DECIMAL(4,0), "
                           "V15 DECIMAL(18,2))"));
        sql(other.path(),
            QStringLiteral("INSERT INTO \"%1\" (IDINV,ANUL,GRUP,NUME1,NUMELEN) VALUES "
                           "(") +
                QString::fromLatin1(id) + QStringLiteral(",2026,14,\"X\",1)"));
        EXPECT_EQ(messageOf([&] { LoadYear(other.path(), 2026); }),
                  QStringLiteral("Tabela Corvalis.dbf are in coloana IDINV valoarea %1, pe care "
                                 "programul nu o poate folosi.")
                      .arg(QString::fromLatin1(id)));
    }
}

// The year is always a condition. Chapter and group are added as bound parameters, and the search
// text is left out. IDINV is appended as the last sort key, so the default sort gives
// "IDINV,IDINV".
TEST(InvestmentStore, ListStatementHasTheDescribedForm) {
    PositionFilter f;
    f.year = 2026;
    EXPECT_EQ(ListStatement("/d/Corvalis.dbf", f),
              "SELECT * FROM \"/d/Corvalis.dbf\" WHERE ANUL=:AN ORDER BY IDINV,IDINV");
    f.search = " x ";
    f.capitol = "70.02";
    f.grupa = "B";
    f.sortColumn = "V01";
    // The name search is applied to the rows (NameSearch), not in the statement.
    EXPECT_EQ(ListStatement("/d/Corvalis.dbf", f),
              "SELECT * FROM \"/d/Corvalis.dbf\" WHERE ANUL=:AN AND CAPITOL=:CAP AND GRUPA=:GA "
              "ORDER BY V01,IDINV");
    // The sort column is one of the table's, never a piece of a statement.
    f.sortColumn = "V01; DELETE";
    // A sort column that is not one of the table's columns makes ListStatement throw instead of
    // building a statement.
    EXPECT_THROW(ListStatement("/d/Corvalis.dbf", f), Error);
}
