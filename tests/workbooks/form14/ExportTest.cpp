// The Form 14 export on positions built in the test, read back with our own
// reader and with openpyxl (and LibreOffice when it is installed).
#include "core/Error.h"
#include "register/model/PositionRules.h"
#include "tests/support/TestSupport.h"
#include "tests/workbooks/form14/Form14TestSupport.h"
#include "workbooks/form14/Form14.h"
#include "workbooks/form14/TextFit.h"
#include "workbooks/xlsx/Workbook.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis;
using corvalis::test::grid;
using corvalis::test::position;

namespace {

// Each test gets a fresh temporary folder. data() is where the export keeps its template copy
// (ModelCorvalis.xlsx), and out() is the report path beside it.
class ExportTest : public ::testing::Test {
protected:
    QString data() const { return dir.filePath(QStringLiteral("Data")); }
    QString out(const QString& name = QStringLiteral("Raport.xlsx")) const {
        return dir.filePath(name);
    }

    // Exports for year 2026 with the sample unit, then opens the saved report with the project's
    // own xlsx reader. Export errors propagate as exceptions.
    xlsx::Workbook exportAndOpen(const TInvestitieList& positions) {
        NullProgress progress;
        form14::ExportPositions(positions, data(), out(), 2026, test::sampleUnit(), progress);
        return xlsx::Workbook::open(QFile::encodeName(out()).toStdString());
    }
    // Temporary files matching *.tmp.xlsx still in the folder. Tests use this to check that
    // neither failed nor successful exports leave any behind.
    QStringList leftovers() const {
        return QDir(dir.path()).entryList({QStringLiteral("*.tmp.xlsx")}, QDir::Files);
    }
    QTemporaryDir dir;
};

// Formats with two decimals, then strips trailing zeros and a trailing dot: 1515.00 gives "1515",
// 540.50 gives "540.5". This matches the shortest text the sheet holds for these sums.
std::string amount(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", v);
    std::string s = b;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

} // namespace

// The steps share one folder and build on each other. The template copy, the edited template and
// the "old report" file left by one step are the input of the next, so their order matters.
TEST_F(ExportTest, ChecksInTheirOrder) {
    NullProgress progress;
    // No positions: nothing happens, not even the template copy.
    try {
        form14::ExportPositions({}, data(), out(), 2026, test::sampleUnit(), progress);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nu exista date pentru anul selectat."));
    }
    // The empty list is rejected before the template is copied into Data.
    EXPECT_FALSE(QFile::exists(data() + QStringLiteral("/ModelCorvalis.xlsx")));

    // A position outside the model never reaches the report.
    TInvestitie stray = position(31, QStringLiteral("Stray"));
    // The id set here is the number the error message quotes.
    stray.IDINV = 7;
    try {
        form14::ExportPositions({stray}, data(), out(), 2026, test::sampleUnit(), progress);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Incadrare necunoscuta la pozitia 7."));
    }

    const TInvestitieList one = {position(14, QStringLiteral("Drum"))};
    // The template itself, spelled in other letter case, is refused.
    try {
        // The target differs from the template's path only in letter case, and it is still
        // recognised as the template.
        form14::ExportPositions(one, data(), data() + QStringLiteral("/modelcorvalis.XLSX"), 2026,
                                test::sampleUnit(), progress);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Alegeti alt nume. Modelul original nu poate fi suprascris."));
    }
    // By now the template copy exists in Data, and the refused export left it in place.
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("/ModelCorvalis.xlsx")));

    // A template whose markers moved is refused; the destination stays as it was.
    test::writeAll(out(), "old report");
    {
        // Overwrites column A of row 129 in the template copy, so its layout no longer matches
        // what the export checks for.
        xlsx::Workbook t = xlsx::Workbook::open(
            QFile::encodeName(data() + QStringLiteral("/ModelCorvalis.xlsx")).toStdString());
        t.sheet(0).setString(129, 1, "Capitol 51.02");
        t.save(QFile::encodeName(data() + QStringLiteral("/ModelCorvalis.xlsx")).toStdString());
    }
    try {
        form14::ExportPositions(one, data(), out(), 2026, test::sampleUnit(), progress);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral(
                      "Structura modelului Excel a fost modificata. Refaceti modelul original."));
    }
    // The refusal happens before the destination is touched: its content is unchanged and no
    // temporary file is left.
    EXPECT_EQ(test::readAll(out()), QByteArray("old report"));
    EXPECT_TRUE(leftovers().isEmpty());

    // A damaged template is refused the same way.
    test::writeAll(data() + QStringLiteral("/ModelCorvalis.xlsx"), "not a workbook");
    // A template file that is not a workbook at all also throws. The old report is still intact
    // afterwards.
    EXPECT_THROW(form14::ExportPositions(one, data(), out(), 2026, test::sampleUnit(), progress),
                 Error);
    EXPECT_EQ(test::readAll(out()), QByteArray("old report"));

    // Deleting the copy brings the built-in template back; the report replaces the old file.
    QFile::remove(data() + QStringLiteral("/ModelCorvalis.xlsx"));
    // With no copy in Data the export rebuilds it and succeeds; the old report file is
    // overwritten.
    form14::ExportPositions(one, data(), out(), 2026, test::sampleUnit(), progress);
    EXPECT_NE(test::readAll(out()), QByteArray("old report"));
    EXPECT_TRUE(leftovers().isEmpty());

    // A destination folder that does not exist: a failure, nothing left behind.
    try {
        // The parent folders do not exist, so saving fails with the message about the chosen
        // directory.
        form14::ExportPositions(one, data(), dir.filePath(QStringLiteral("no/such/R.xlsx")), 2026,
                                test::sampleUnit(), progress);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Raportul Excel nu a putut fi salvat in directorul ales."));
    }
}

// Classification 13 gets 6 projects and classification 26 gets 5 projects plus one "S". Both
// overflow their template slots in the same export, so the second insertion sits 4 rows lower than
// in the template.
TEST_F(ExportTest, OverflowInThirteenAndTwentySixAtOnce) {
    TInvestitieList positions;
    for (int i = 1; i <= 6; ++i)
        positions.append(
            position(13, QStringLiteral("Proiect 13/%1").arg(i), QStringLiteral("P"), i));
    for (int i = 1; i <= 5; ++i)
        positions.append(
            position(26, QStringLiteral("Proiect 26/%1").arg(i), QStringLiteral("P"), 100 + i));
    // An "S" position gets no row of its own. Its amounts appear only in the classification's
    // title pair, checked below.
    positions.append(position(26, QStringLiteral("Suma 26"), QStringLiteral("S"), 1000));
    xlsx::Workbook book = exportAndOpen(positions);
    xlsx::Worksheet& ws = book.sheet(0);
    // 13: slots 323..329, then 4 inserted rows at 331; 26: slots 487..491, 4 rows at 493 (+4).
    EXPECT_EQ(ws.text(323, 1), "Proiect 13/1");
    EXPECT_EQ(ws.text(329, 1), "Proiect 13/4");
    EXPECT_EQ(ws.text(331, 1), "Proiect 13/5");
    EXPECT_EQ(ws.text(333, 1), "Proiect 13/6");
    // The heading that followed 13's slots in the template moved down by the 4 inserted rows, from
    // 331 to 335.
    EXPECT_EQ(ws.text(335, 1), "B. Obiective (proiecte) de investiţii noi ");
    EXPECT_EQ(ws.text(487 + 4, 1), "Proiect 26/1");
    EXPECT_EQ(ws.text(491 + 4, 1), "Proiect 26/3");
    EXPECT_EQ(ws.text(493 + 4, 1), "Proiect 26/4");
    EXPECT_EQ(ws.text(495 + 4, 1), "Proiect 26/5");
    EXPECT_EQ(ws.text(493 + 8, 1), "C. Alte cheltuieli de investiţii ");
    // Everything after both insertions is 8 rows lower, down to the signatures.
    EXPECT_EQ(ws.text(530 + 8, 1), "ORDONATOR PRINCIPAL DE CREDITE ");
    EXPECT_EQ(ws.text(531 + 8, 1), "ION POPESCU");
    EXPECT_EQ(ws.text(531 + 8, 6), "MARIA IONESCU");
    // The template ends at row 531, and 531 + 8 = 539.
    EXPECT_EQ(ws.lastRow(), 539);
    EXPECT_EQ(book.definedName("_xlnm.Print_Area", 0), "'14'!$A$1:$I$539");
    // The print titles stay at 11:16 because every insertion lies below row 16.
    EXPECT_EQ(book.definedName("_xlnm.Print_Titles", 0), "'14'!$11:$16");
    // The inserted pairs look like the pair above them and carry their own formulas.
    EXPECT_EQ(ws.style(333, 4), ws.style(329, 4));
    // The formula names the inserted pair's own row 333, not row 329 of the pair it was styled
    // after.
    EXPECT_EQ(ws.cell(333, 3)->formula, "SUM(D333:I333)");
    EXPECT_EQ(ws.text(334, 2), "II");
    // Title pair 84.02 B 02/71 (485 + 4): the sum of every position of classification 26.
    double d = 0;
    for (const auto& p : positions)
        if (p.GRUP == 26)
            d += double(p.V[0][0].raw()) / 10000;
    EXPECT_EQ(ws.text(485 + 4, 4), amount(d));
    // Below both insertions: 84.02 C b title 02/71 is template row 513.
    EXPECT_EQ(ws.text(513 + 8, 1), "71 Active nefinanciare");
    // Nothing of these positions falls under this title pair, so both the amount and its C total
    // read 0.
    EXPECT_EQ(ws.text(513 + 8, 4), "0");
    EXPECT_EQ(ws.text(513 + 8, 3), "0");

    // openpyxl sees the same report.
    if (test::pythonWithOpenpyxl().isEmpty())
        GTEST_SKIP() << "python3-openpyxl missing";
    // The openpyxl reader is a separate implementation, so agreement here does not rest on the
    // project's own xlsx code.
    const QJsonObject j = test::readWithOpenpyxl(out());
    EXPECT_EQ(j["max_row"].toInt(), 539);
    EXPECT_EQ(j["print_area"].toArray().first().toString(), QStringLiteral("$A$1:$I$539"));
    EXPECT_EQ(j["print_titles"].toString(), QStringLiteral("$11:$16"));
    EXPECT_EQ(j["sheets"].toArray().size(), 1);
    const QJsonObject cells = j["cells"].toObject();
    EXPECT_EQ(cells["A333"].toString(), QStringLiteral("Proiect 13/6"));
    EXPECT_EQ(cells["C333"].toString(), QStringLiteral("=SUM(D333:I333)"));
    EXPECT_EQ(cells["A539"].toString(), QStringLiteral("ION POPESCU"));
    EXPECT_EQ(cells["E12"].toString(), QStringLiteral("BUGET 2026"));
    // The reporting date lands in D15 as a real date, which openpyxl returns as a datetime.
    EXPECT_EQ(cells["D15"].toString(), QStringLiteral("2025-12-31T00:00:00"));
    const QJsonArray merges = j["merges"].toArray();
    // Each project's label in column A is merged over its two rows, including the inserted pairs
    // at 331, 333, 497 and 499.
    for (const char* m : {"A323:A324", "A331:A332", "A333:A334", "A497:A498", "A499:A500"})
        EXPECT_TRUE(merges.contains(QString::fromLatin1(m))) << m;
    // Page setup (landscape, 95% scale) survives the row insertions.
    EXPECT_EQ(j["orientation"].toString(), QStringLiteral("landscape"));
    EXPECT_EQ(j["scale"].toInt(), 95);
}

// Classification 14 has slots at 339..347. One project fills the first, and the other four pairs
// must stay completely empty. The "S" of classification 1 has base 7 and the project base 3.
TEST_F(ExportTest, NoExtraRowsSlotsAndHeader) {
    const TInvestitieList positions = {
        position(14, QStringLiteral("Unic"), QStringLiteral("P"), 3),
        position(1, QStringLiteral("Studiu"), QStringLiteral("S"), 7)};
    xlsx::Workbook book = exportAndOpen(positions);
    xlsx::Worksheet& ws = book.sheet(0);
    EXPECT_EQ(ws.lastRow(), 531);
    EXPECT_EQ(book.definedName("_xlnm.Print_Area", 0), "'14'!$A$1:$I$531");
    EXPECT_EQ(ws.text(339, 1), "Unic");
    for (int slot : {341, 343, 345, 347}) // blank pairs: no name, no I/II, no amounts
        for (int col = 1; col <= 9; ++col)
            EXPECT_EQ(ws.type(slot, col), xlsx::CellType::Empty) << slot << "," << col;
    // Header rows come from the sample unit and the export year: 2026 for BUGET, then the next
    // three years as ESTIMARI.
    EXPECT_EQ(ws.text(1, 1), "JUDETUL CLUJ");
    EXPECT_EQ(ws.text(2, 1), "Unitatea administrativ-teritoriala: COMUNA FLORESTI");
    EXPECT_EQ(ws.text(12, 5), "BUGET 2026");
    EXPECT_EQ(ws.text(12, 6), "ESTIMARI 2027");
    EXPECT_EQ(ws.text(12, 7), "ESTIMARI 2028");
    EXPECT_EQ(ws.text(12, 8), "ESTIMARI 2029");
    // DATACHELT of the sample unit is written as a number with a date format, not as text.
    EXPECT_EQ(ws.text(15, 4), "46022"); // 31.12.2025 as a serial day
    EXPECT_EQ(book.styles().numberFormatCode(book.styles().numberFormatId(ws.style(15, 4))),
              "dd.mm.yyyy");
    EXPECT_EQ(book.styles().numberFormatId(ws.style(1, 1)), 49);
    // "S" of classification 1 counts in its title pair (151) and every total above, never in its
    // own rows.
    const AmountGrid s = grid(7), p = grid(3);
    // grid(7)[0][0] is 7 and grid(7)[1][5] is 7 + 10 + 5 = 22, which openpyxl also reads below.
    EXPECT_EQ(ws.text(151, 4), s[0][0].toShortestString().toStdString());
    EXPECT_EQ(ws.text(152, 9), s[1][5].toShortestString().toStdString());
    // Row 17 sums both positions: 7 + 3 = 10.
    EXPECT_EQ(ws.text(17, 4), (s[0][0] + p[0][0]).toShortestString().toStdString());
    Amount rowTotal;
    for (int k = 0; k < 6; ++k)
        rowTotal += s[0][k] + p[0][k];
    EXPECT_EQ(ws.text(17, 3), rowTotal.toShortestString().toStdString()); // cached C value
    // The C total is kept as a live formula over D..I and also carries the cached result 90.
    EXPECT_EQ(ws.cell(17, 3)->formula, "SUM(D17:I17)");
    // A pair nothing matches shows zeros.
    EXPECT_EQ(ws.text(243, 4), "0");
    EXPECT_EQ(ws.text(244, 9), "0");
    EXPECT_EQ(ws.text(243, 2), "I");

    if (test::pythonWithOpenpyxl().isEmpty())
        GTEST_SKIP() << "python3-openpyxl missing";
    const QJsonObject j = test::readWithOpenpyxl(out());
    EXPECT_EQ(j["max_row"].toInt(), 531);
    EXPECT_EQ(j["print_area"].toArray().first().toString(), QStringLiteral("$A$1:$I$531"));
    const QJsonObject cells = j["cells"].toObject();
    EXPECT_EQ(cells["A339"].toString(), QStringLiteral("Unic"));
    // Blank slots have no cell at all, not even an empty string.
    EXPECT_FALSE(cells.contains(QStringLiteral("A341")));
    EXPECT_FALSE(cells.contains(QStringLiteral("B341")));
    EXPECT_EQ(cells["D151"].toDouble(), 7);
    EXPECT_EQ(cells["I152"].toDouble(), 22);
    EXPECT_EQ(cells["A531"].toString(), QStringLiteral("ION POPESCU"));
    EXPECT_EQ(cells["F531"].toString(), QStringLiteral("MARIA IONESCU"));
    EXPECT_EQ(j["formats"].toObject()["D15"].toString(), QStringLiteral("dd.mm.yyyy"));
}

// Classification 1 has no project slots, so each project gets a pair inserted directly under its
// title pair at 151. Everything that followed moves down 4 rows.
TEST_F(ExportTest, ClassificationOneWithoutSlotsGetsRowsBelowItsTitle) {
    const TInvestitieList positions = {
        position(1, QStringLiteral("Studiu A"), QStringLiteral("P"), 1),
        position(1, QStringLiteral("Studiu B"), QStringLiteral("P"), 2)};
    xlsx::Workbook book = exportAndOpen(positions);
    xlsx::Worksheet& ws = book.sheet(0);
    EXPECT_EQ(ws.text(151, 1), "71 Active nefinanciare");
    EXPECT_EQ(ws.text(153, 1), "Studiu A");
    EXPECT_EQ(ws.text(155, 1), "Studiu B");
    EXPECT_EQ(ws.text(157, 1), "CAPITOL 65.02");
    // The title pair sums both projects: 1 + 2 = 3.
    EXPECT_EQ(ws.text(151, 4), (grid(1)[0][0] + grid(2)[0][0]).toShortestString().toStdString());
    // The copied title pair's merged label does not survive as a second merge.
    int mergesAt153 = 0;
    // Counts merges touching rows 153–154. Exactly one means the inserted pair got its own label
    // merge, and no copy of the title pair's merge came along.
    for (const auto& m : ws.merges())
        mergesAt153 += m.intersects({153, 1, 154, 9}) ? 1 : 0;
    EXPECT_EQ(mergesAt153, 1);
}

TEST_F(ExportTest, ExactAmountsAndLongNames) {
    // 508 characters of a name with diacritics, built by repeating and cutting a phrase.
    TInvestitie big = position(13, QString(), QStringLiteral("P"), 0);
    big.NUME = QStringLiteral("Modernizare şi extindere reţea de apă în satele comunei ")
                   .repeated(10)
                   .left(508);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 6; ++k)
            big.V[r][k] = Amount::fromRaw(rules::kMaxAmountRaw - 100 * (r * 6 + k));
    TInvestitie cents = position(13, QStringLiteral("Centi"), QStringLiteral("P"), 0);
    cents.V[0][0] = Amount::fromRaw(100);     // 0.01
    cents.V[0][1] = Amount::fromRaw(1234500); // 123.45
    xlsx::Workbook book = exportAndOpen({big, cents});
    xlsx::Worksheet& ws = book.sheet(0);
    EXPECT_EQ(ws.text(323, 4), "999999999999.99");
    EXPECT_EQ(ws.text(324, 9), "999999999999.88");
    EXPECT_EQ(ws.text(325, 4), "0.01");
    EXPECT_EQ(ws.text(325, 5), "123.45");
    // The title pair adds both, exactly: beyond what a double holds to the cent.
    EXPECT_EQ(ws.text(321, 4), "1000000000000");
    Amount sum;
    for (int k = 0; k < 6; ++k)
        sum += big.V[0][k];
    // The cached C value is the exact sum of the six row-I amounts, compared through Amount rather
    // than doubles.
    EXPECT_EQ(ws.text(323, 3), sum.toShortestString().toStdString());
    // The name is stored whole, wrapped, and both rows are tall enough.
    EXPECT_EQ(QString::fromStdString(ws.text(323, 1)), big.NUME);
    EXPECT_TRUE(book.styles().wraps(ws.style(323, 1)));
    // Half of the fitted height of the name in column A, plus 6, is what each of the two rows must
    // reach. The check above 40 makes sure the name really needs more than an ordinary row.
    const double h = (form14::AutofitHeight(big.NUME, {}, ws.columnWidth(1)) + 6) / 2;
    EXPECT_GT(h, 40);
    EXPECT_GE(ws.rowHeight(323), h);
    EXPECT_GE(ws.rowHeight(324), h);
    EXPECT_EQ(ws.rowHeight(325), ws.defaultRowHeight()); // a short name keeps the row

    if (test::pythonWithOpenpyxl().isEmpty())
        GTEST_SKIP() << "python3-openpyxl missing";
    // A323 is passed to the reader so that it also reports whether that cell wraps.
    const QJsonObject j = test::readWithOpenpyxl(out(), {QStringLiteral("A323")});
    EXPECT_EQ(j["cells"].toObject()["A323"].toString().size(), 508);
    EXPECT_TRUE(j["wraps"].toObject()["A323"].toBool());
    EXPECT_GE(j["heights"].toObject()["323"].toDouble(), h);
    EXPECT_EQ(j["cells"].toObject()["D325"].toDouble(), 0.01);
}

// Seven projects in classification 14, which has five slots, force two inserted pairs. The report
// then ends at 531 + 4 = 535.
TEST_F(ExportTest, LibreOfficeReadsTheReportAndItsCopyImports) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    TInvestitieList positions;
    for (int i = 1; i <= 7; ++i)
        positions.append(position(14, QStringLiteral("Şcoală %1").arg(i), QStringLiteral("P"), i));
    positions.append(position(5, QStringLiteral("Rest"), QStringLiteral("S"), 3));
    exportAndOpen(positions);
    // One LibreOffice run: Calc opens the report, recalculates it and saves it
    // again as .xlsx; its copy carries the values Calc computed.
    QProcess p;
    p.start(soffice,
            {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("lo")),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("--outdir"),
             dir.filePath(QStringLiteral("calc")), out()});
    // Waits up to 180 seconds. The stderr output is shown if no converted copy appears.
    ASSERT_TRUE(p.waitForFinished(180000));
    const QString calcCopy = dir.filePath(QStringLiteral("calc/Raport.xlsx"));
    ASSERT_TRUE(QFile::exists(calcCopy)) << p.readAllStandardError().toStdString();
    xlsx::Workbook calc = xlsx::Workbook::open(QFile::encodeName(calcCopy).toStdString());
    xlsx::Worksheet& ws = calc.sheet(calc.sheetIndex("14"));
    EXPECT_EQ(ws.text(1, 1), "JUDETUL CLUJ");
    EXPECT_EQ(ws.text(339, 1), "Şcoală 1");
    EXPECT_EQ(ws.text(339, 3), "21");          // C recalculated by Calc
    EXPECT_EQ(ws.text(535, 1), "ION POPESCU"); // two projects overflowed
    EXPECT_EQ(calc.definedName("_xlnm.Print_Area", calc.sheetIndex("14")), "'14'!$A$1:$I$535");
    NullProgress progress;
    const TInvestitieList ours = form14::ReadForm14(out(), 2026, progress);
    const TInvestitieList fromCalc = form14::ReadForm14(calcCopy, 2026, progress);
    // The import must give the same positions from the report as written and from Calc's re-saved
    // copy.
    EXPECT_EQ(fromCalc, ours);
    EXPECT_EQ(ours.size(), 7 + 28); // the projects and one "S" per other title pair
}
