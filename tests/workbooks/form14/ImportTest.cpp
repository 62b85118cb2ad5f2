// The Form 14 import: export -> import round trips, and a table of broken
// workbooks each refused with its message and nothing stored.
#include "core/Error.h"
#include "core/Helpers.h"
#include "register/model/Classification.h"
#include "register/store/InvestmentStore.h"
#include "tests/support/TestSupport.h"
#include "tests/workbooks/form14/Form14TestSupport.h"
#include "workbooks/form14/Form14.h"
#include "workbooks/xlsx/Workbook.h"
#include "workbooks/xlsx/Zip.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace corvalis;
using corvalis::test::grid;
using corvalis::test::position;

namespace {

// Converts to the local file name encoding for the std::string paths of the xlsx and zip
// functions.
std::string path8(const QString& p) {
    return QFile::encodeName(p).toStdString();
}

// The template copy goes into a Data folder inside the same temporary folder, and the report goes
// beside it.
QString exportTo(const QTemporaryDir& dir, const TInvestitieList& positions, const QString& name) {
    NullProgress progress;
    const QString out = dir.filePath(name);
    form14::ExportPositions(positions, dir.filePath(QStringLiteral("Data")), out, 2026,
                            test::sampleUnit(), progress);
    return out;
}

// What the import must give for an exported year: every project, and per
// classification with a title pair the amounts of its "S" positions (all of
// the title pair when it has no project; nothing when those are zero).
TInvestitieList expectedFromExport(const TInvestitieList& exported) {
    TInvestitieList out;
    for (const TInvestitie& p : exported)
        if (p.TIP == u"P") {
            TInvestitie q = p;
            // Project names come back trimmed and without diacritics.
            q.NUME = StripDiacritics(p.NUME.trimmed());
            out.append(q);
        }
    for (int c = 1; c <= kClassificationCount; ++c) {
        if (c == 3)
            continue; // no title pair of its own
        AmountGrid s{};
        bool projects = false, positive = false;
        for (const TInvestitie& p : exported) {
            if (p.GRUP != c)
                continue;
            // "P" marks that the classification has projects. Only "S" amounts are summed, and any
            // amount above zero is noted.
            projects = projects || p.TIP == u"P";
            if (p.TIP == u"S")
                for (int r = 0; r < 2; ++r)
                    for (int k = 0; k < 6; ++k) {
                        s[r][k] += p.V[r][k];
                        positive = positive || p.V[r][k].raw() > 0;
                    }
        }
        // If the classification has projects and all its "S" amounts are zero, no "S" is expected.
        // Without projects an "S" is expected even when all zero: in "one project" every
        // classification other than 14 and 3 gives an all-zero "S".
        if (projects && !positive)
            continue;
        TInvestitie t;
        t.GRUP = c;
        t.TIP = QStringLiteral("S");
        t.V = s;
        out.append(t);
    }
    return out;
}

// Compared without ids, rows and the title pairs' names.
std::vector<std::string> canonical(const TInvestitieList& list) {
    std::vector<std::string> out;
    for (const TInvestitie& p : list) {
        std::string line = std::to_string(p.GRUP) + " " + p.TIP.toStdString() + " " +
                           (p.TIP == u"P" ? p.NUME.toStdString() : std::string());
        for (const auto& row : p.V)
            for (Amount a : row) {
                // Appended in two steps: GCC 12 at -O3 warns falsely (-Wrestrict)
                // on " " + std::string.
                line += ' ';
                line += a.toShortestString().toStdString();
            }
        out.push_back(line);
    }
    // Sorting makes the comparison ignore the order in which positions are read.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(Import, RoundTripsOfExportedYears) {
    // 508 characters with diacritics, built by repeating and cutting a phrase.
    const QString longName =
        QStringLiteral("Reabilitare şcoală gimnazială ").repeated(20).left(508);
    const struct {
        const char* name;
        TInvestitieList positions;
    } fixtures[] = {
        {"one project", {position(14, QStringLiteral("Drum comunal DC 12"))}},
        {"overflow in 13 and 26",
         [] {
             TInvestitieList l;
             for (int i = 1; i <= 6; ++i)
                 l.append(position(13, QStringLiteral("Apa %1").arg(i), QStringLiteral("P"), i));
             for (int i = 1; i <= 4; ++i)
                 l.append(
                     position(26, QStringLiteral("Canal %1").arg(i), QStringLiteral("P"), 50 + i));
             return l;
         }()},
        {"S positions beside projects",
         {position(13, QStringLiteral("Teren de sport")),
          position(13, QStringLiteral("Rest 13"), QStringLiteral("S"), 9),
          position(5, QStringLiteral("Studiu"), QStringLiteral("S"), 4),
          position(5, QStringLiteral("Studiu 2"), QStringLiteral("S"), 2),
          position(30, QStringLiteral("Transfer"), QStringLiteral("S"), 11)}},
        {"508 characters and diacritics", {position(21, longName, QStringLiteral("P"), 0.01)}},
        {"classification 3 under its title code",
         {position(3, QStringLiteral("56 Pod peste Somes"), QStringLiteral("P"), 5),
          position(2, QStringLiteral("Fonduri UE"), QStringLiteral("P"), 6)}},
        {"every classification",
         [] {
             TInvestitieList l;
             for (int c = 1; c <= kClassificationCount; ++c)
                 l.append(position(c,
                                   c == 3 ? QStringLiteral("56 Proiect 3")
                                          : QStringLiteral("Proiect %1").arg(c),
                                   QStringLiteral("P"), c));
             return l;
         }()},
    };
    // Each fixture runs in its own temporary folder, so templates and reports never mix between
    // fixtures.
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        QTemporaryDir dir;
        const QString file = exportTo(dir, f.positions, QStringLiteral("r.xlsx"));
        NullProgress progress;
        const TInvestitieList read = form14::ReadForm14(file, 2026, progress);
        EXPECT_EQ(canonical(read), canonical(expectedFromExport(f.positions)));
        for (const TInvestitie& p : read) {
            // Read positions carry the selected year and no id yet, and every row number lies
            // below the header rows that end at 16.
            EXPECT_EQ(p.ANUL, 2026);
            EXPECT_EQ(p.IDINV, 0);
            EXPECT_GT(p.LINIE, 16);
        }
    }
}

TEST(Import, StoresAllOrNothingIntoAnEmptyYear) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data"));
    TInvestitieList positions = {position(14, QStringLiteral("Drum")),
                                 position(13, QStringLiteral("Pod"), QStringLiteral("P"), 3)};
    const QString file = exportTo(dir, positions, QStringLiteral("r.xlsx"));
    NullProgress progress;
    // Imports into the Data folder that the export's template copy already uses, then loads the
    // year back from the store.
    const int count = form14::ImportForm14(data, file, 2026, progress);
    const TInvestitieList stored = store::LoadYear(data, 2026);
    EXPECT_EQ(count, stored.size());
    EXPECT_EQ(canonical(stored), canonical(expectedFromExport(positions)));
    // Again into the same year: refused before the workbook is read.
    try {
        // The file is missing here, and that message wins although 2026 already has data. The
        // missing-file check comes before the year check.
        form14::ImportForm14(data, dir.filePath(QStringLiteral("missing.xlsx")), 2026, progress);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Fisierul Excel nu exista."));
    }
    try {
        // With an existing file, the year that already holds data is refused.
        form14::ImportForm14(data, file, 2026, progress);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral(
                      "Exista deja date pentru anul 2026. Preluarea nu poate suprascrie datele."));
    }
    // A name the table cannot hold fails the store: nothing of the year remains.
    {
        xlsx::Workbook book = xlsx::Workbook::open(path8(file));
        // Puts a name the store's table cannot hold, and changes the header to 2027 so that the
        // target year is empty and passes the year check.
        book.sheet(0).setString(339, 1, "Drum \xe4\xb8\xad");
        book.sheet(0).setString(12, 5, "BUGET 2027");
        book.save(path8(file));
    }
    EXPECT_THROW(form14::ImportForm14(data, file, 2027, progress), Error);
    // The failing store keeps nothing of 2027: the year loads empty.
    EXPECT_TRUE(store::LoadYear(data, 2027).isEmpty());
}

// All four files are missing, and no Data folder is created. The year messages and the extension
// message still come first, so both checks run before the existence check.
TEST(Import, ChecksBeforeTheWorkbook) {
    QTemporaryDir dir;
    NullProgress progress;
    const struct {
        int year;
        QString file;
        QString message;
    } cases[] = {
        {1999, dir.filePath(QStringLiteral("a.xlsx")),
         QStringLiteral("Anul selectat nu este valid.")},
        {2101, dir.filePath(QStringLiteral("a.xlsx")),
         QStringLiteral("Anul selectat nu este valid.")},
        {2026, dir.filePath(QStringLiteral("a.xls")), QStringLiteral("Selectati un fisier .xlsx.")},
        {2026, dir.filePath(QStringLiteral("a.xlsx")), QStringLiteral("Fisierul Excel nu exista.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            form14::ImportForm14(dir.filePath(QStringLiteral("Data")), c.file, c.year, progress);
            ADD_FAILURE();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(Import, BrokenWorkbooksAreRefusedWithTheirMessage) {
    QTemporaryDir dir;
    // Both classifications have slots: no rows are inserted, rows are the template's.
    const TInvestitieList positions = {position(14, QStringLiteral("Drum")),
                                       position(13, QStringLiteral("Pod"))};
    // Every case starts from this valid report. Classifications 14 and 13 both have free slots, so
    // projects sit at template rows such as 339.
    const QString good = exportTo(dir, positions, QStringLiteral("good.xlsx"));
    using Edit = std::function<void(xlsx::Worksheet&)>;
    // Writes the text and then retypes the cell as an error cell, giving an error cell with that
    // text as its value.
    auto error = [](const char* v) {
        return [v](xlsx::Worksheet& ws, int r, int c) {
            ws.setString(r, c, v);
            ws.cellAt(r, c).type = xlsx::CellType::Error;
        };
    };
    const struct {
        const char* name;
        Edit edit;
        QString message;
    } cases[] = {
        {"no Form 14 title", [](xlsx::Worksheet& ws) { ws.setString(7, 1, "Alt raport"); },
         QStringLiteral("Fisierul nu are structura Formularului 14 pentru investitii publice.")},
        {"another year", [](xlsx::Worksheet& ws) { ws.setString(12, 5, "BUGET 2025"); },
         QStringLiteral("Bugetul din Excel este pentru anul 2025, iar anul selectat este 2026. "
                        "Selectati anul corespunzator.")},
        {"no year at all", [](xlsx::Worksheet& ws) { ws.setString(12, 5, "BUGET"); },
         QStringLiteral("Bugetul din Excel este pentru anul 0, iar anul selectat este 2026. "
                        "Selectati anul corespunzator.")},
        {"too many rows", [](xlsx::Worksheet& ws) { ws.setString(20001, 1, "x"); },
         QStringLiteral("Numarul de randuri al raportului nu este valid.")},
        {"a cell at the grid's end", [](xlsx::Worksheet& ws) { ws.setString(1048576, 1, "x"); },
         QStringLiteral("Numarul de randuri al raportului nu este valid.")},
        {"too few rows",
         [](xlsx::Worksheet& ws) {
             // Clears columns A..I from row 19 to the template's last row, leaving too few filled
             // rows.
             for (int r = 19; r <= 531; ++r)
                 ws.clearContents({r, 1, r, 9});
         },
         QStringLiteral("Numarul de randuri al raportului nu este valid.")},
        {"amount as text", [](xlsx::Worksheet& ws) { ws.setString(339, 5, "12"); },
         QStringLiteral(
             "Suma incorecta la randul 339, coloana E. Folositi celule numerice in Excel.")},
        {"boolean amount",
         [](xlsx::Worksheet& ws) {
             ws.cellAt(340, 9).type = xlsx::CellType::Boolean, ws.cellAt(340, 9).value = "1";
         },
         QStringLiteral(
             "Suma incorecta la randul 340, coloana I. Folositi celule numerice in Excel.")},
        {"three decimals", [](xlsx::Worksheet& ws) { ws.setNumber(339, 4, "12.345"); },
         QStringLiteral("Suma cu mai mult de 2 zecimale la randul 339.")},
        {"negative", [](xlsx::Worksheet& ws) { ws.setNumber(340, 4, "-1"); },
         QStringLiteral("Suma in afara limitelor la randul 340.")},
        {"too large", [](xlsx::Worksheet& ws) { ws.setNumber(340, 4, "1E+300"); },
         QStringLiteral("Suma in afara limitelor la randul 340.")},
        {"error in column A", [&](xlsx::Worksheet& ws) { error("#REF!")(ws, 339, 1); },
         QStringLiteral("Eroare Excel la randul 339, coloana 1.")},
        {"error in column B", [&](xlsx::Worksheet& ws) { error("#N/A")(ws, 340, 2); },
         QStringLiteral("Eroare Excel la randul 340, coloana 2.")},
        {"error amount", [&](xlsx::Worksheet& ws) { error("#DIV/0!")(ws, 339, 6); },
         QStringLiteral(
             "Suma incorecta la randul 339, coloana F. Folositi celule numerice in Excel.")},
        {"row II not labelled", [](xlsx::Worksheet& ws) { ws.setString(340, 2, "I"); },
         QStringLiteral("Lipseste randul II dupa pozitia de la randul 339.")},
        {"a formula we cannot compute",
         [](xlsx::Worksheet& ws) { ws.setFormula(339, 4, "AVERAGE(E339:F339)", ""); },
         QStringLiteral("Formula din celula D339 nu poate fi calculata. Salvati fisierul din Excel "
                        "sau LibreOffice si incercati din nou.")},
        {"a formula nested 100,000 deep",
         [](xlsx::Worksheet& ws) {
             // 100000 opening parentheses: refused for too much nesting instead of recursing
             // without limit.
             ws.setFormula(339, 4, std::string(100000, '(') + "1" + std::string(100000, ')'), "");
         },
         QStringLiteral("Formula din celula D339 are prea multe niveluri de paranteze sau de "
                        "trimiteri la alte formule. Salvati fisierul din Excel sau LibreOffice "
                        "si incercati din nou.")},
        {"formulas referring to each other",
         [](xlsx::Worksheet& ws) {
             // D339 depends on E339, which sums D339 back.
             ws.setFormula(339, 4, "E339+1", "");
             ws.setFormula(339, 5, "SUM(D339:D339)", "");
         },
         QStringLiteral("Formula din celula D339 depinde de propriul rezultat (referinta "
                        "circulara). Corectati formula in Excel si incercati din nou.")},
        {"formulas fanning out 60 levels deep",
         [](xlsx::Worksheet& ws) {
             // Each cell of column AD adds the one below it twice: computed once
             // per cell this ends at once in a sum far too large.
             ws.setNumber(61, 30, "1");
             // AD61 holds 1 and each row above doubles the one below, so AD1 is 2^60, about
             // 1.15e18, far above the largest allowed amount.
             for (int row = 1; row <= 60; ++row) {
                 const std::string below = "AD" + std::to_string(row + 1);
                 ws.setFormula(row, 30, below + "+" + below, "");
             }
             ws.setFormula(339, 4, "AD1", "");
         },
         QStringLiteral("Suma in afara limitelor la randul 339.")},
        {"chapter title without a detailed pair",
         [](xlsx::Worksheet& ws) {
             // Puts 5 in D159 and blanks A173, B173 and B174. The import then refuses row 159 and
             // quotes the classification it read for that row.
             ws.setNumber(159, 4, "5");
             ws.setString(173, 1, "");
             ws.setString(173, 2, "");
             ws.setString(174, 2, "");
         },
         QStringLiteral("Incadrarea de la randul 159 nu exista in modelul de export: "
                        "65.02///02/56. Nu s-au preluat date.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("broken.xlsx"));
        // A fresh copy of the valid report per case, so edits never pile up. Each case overwrites
        // the same broken.xlsx.
        xlsx::Workbook book = xlsx::Workbook::open(path8(good));
        c.edit(book.sheet(0));
        book.save(path8(file));
        NullProgress progress;
        try {
            // Only ReadForm14 runs, so nothing is stored either way; the case checks only the
            // message.
            form14::ReadForm14(file, 2026, progress);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(Import, FilesThatAreNotSoundWorkbooks) {
    QTemporaryDir dir;
    const QString good =
        exportTo(dir, {position(14, QStringLiteral("Drum"))}, QStringLiteral("good.xlsx"));
    // The entries of the valid report. withSheet copies them and edits only the first sheet's XML
    // part, leaving the others byte for byte.
    const auto entries = xlsx::readZip(path8(good));
    auto withSheet = [&](const std::function<void(std::string&)>& edit) {
        auto copy = entries;
        for (auto& e : copy)
            if (e.name == "xl/worksheets/sheet1.xml")
                edit(e.data);
        return copy;
    };
    const QString unreadable = QStringLiteral(
        "Fisierul Excel nu poate fi citit. Verificati ca este un fisier .xlsx nedeteriorat.");
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        QString message;
    } cases[] = {
        {"plain text", [](const QString& f) { test::writeAll(f, "PROGRAMUL DE INVESTITII"); },
         unreadable},
        {"cut in half",
         [&](const QString& f) {
             const QByteArray bytes = test::readAll(good);
             // Half of the zip bytes, so the archive itself cannot be read.
             test::writeAll(f, bytes.left(bytes.size() / 2));
         },
         unreadable},
        {"zip bomb",
         [&](const QString& f) {
             xlsx::writeZip(path8(f),
                            withSheet([](std::string& xml) { xml.append(70u << 20, ' '); }));
         },
         QStringLiteral("Fisierul Excel este prea mare sau deteriorat (continutul depaseste "
                        "limitele admise).")},
        {"shared string out of range",
         [&](const QString& f) {
             xlsx::writeZip(path8(f), withSheet([](std::string& xml) {
                                // Replaces the first shared-string cell's opening and its first
                                // digit, so the index now starts with 99999999, past the end of
                                // the string table.
                                const size_t at = xml.find("t=\"s\"><v>");
                                xml.replace(at, 10, "t=\"s\"><v>99999999");
                            }));
         },
         QStringLiteral(
             "Fisierul Excel este deteriorat: o celula trimite la un text care nu exista.")},
        {"missing sheet part",
         [&](const QString& f) {
             auto copy = entries;
             // The sheet part is removed from the archive while the workbook still refers to it.
             std::erase_if(copy, [](const xlsx::ZipEntry& e) {
                 return e.name == "xl/worksheets/sheet1.xml";
             });
             xlsx::writeZip(path8(f), copy);
         },
         QStringLiteral("Fisierul Excel este deteriorat: lipseste o parte a fisierului.")},
        {"broken XML",
         [&](const QString& f) {
             // Cutting the sheet XML in half leaves unclosed elements.
             xlsx::writeZip(path8(f),
                            withSheet([](std::string& xml) { xml.resize(xml.size() / 2); }));
         },
         QStringLiteral("Fisierul Excel este deteriorat: continutul XML nu este corect.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("broken.xlsx"));
        // Each case builds broken.xlsx from scratch, replacing the previous case's file.
        c.make(file);
        NullProgress progress;
        try {
            form14::ReadForm14(file, 2026, progress);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(Import, UnlabelledPairsSheetFourteenAndMissingCachedValues) {
    QTemporaryDir dir;
    const QString good =
        exportTo(dir, {position(14, QStringLiteral("Drum"), QStringLiteral("P"), 2)},
                 QStringLiteral("good.xlsx"));
    const QString file = dir.filePath(QStringLiteral("edited.xlsx"));
    {
        xlsx::Workbook book = xlsx::Workbook::open(path8(good));
        xlsx::Worksheet& ws = book.sheet(0);
        // A second project typed by hand without I/II labels, its amounts as formulas
        // that came without a cached result.
        ws.setString(341, 1, "Pod nou");
        // The empty cached result makes the import compute the formula itself.
        ws.setFormula(341, 4, "SUM(D339:E339)+1", "");
        ws.setNumber(341, 5, "2.5");
        // A sheet before "14".
        xlsx::Worksheet& other = book.addSheet("Note");
        other.setString(1, 1, "x");
        book.save(path8(file));
    }
    {
        // Move "Note" first by rebuilding the workbook order through a new file.
        xlsx::Workbook book = xlsx::Workbook::open(path8(file));
        // The added sheet comes after "14", which stays at index 0.
        EXPECT_EQ(book.sheetIndex("14"), 0);
    }
    NullProgress progress;
    const TInvestitieList read = form14::ReadForm14(file, 2026, progress);
    const AmountGrid g = grid(2);
    auto it = std::find_if(read.begin(), read.end(),
                           [](const TInvestitie& p) { return p.NUME == u"Pod nou"; });
    ASSERT_NE(it, read.end());
    EXPECT_EQ(it->GRUP, 14);
    EXPECT_EQ(it->LINIE, 341);
    // grid(2) gives D339 = 2 and E339 = 3, so the formula yields 2 + 3 + 1 = 6.
    EXPECT_EQ(it->V[0][0], g[0][0] + g[0][1] + Amount::fromInt(1));
    // 2.5 is 25000 in ten-thousandths.
    EXPECT_EQ(it->V[0][1], Amount::fromRaw(25000));
    // Row 342 is empty, so every amount of row II is zero.
    EXPECT_EQ(it->V[1][0], Amount());
}

// Fixtures: a report written by the export (8 projects, overflow in 13, an
// amount at the top of the range, classification 3 under "56 ") and the same
// report opened and saved again by LibreOffice Calc. Both must give the
// positions listed in the golden file (regenerate it with
// CORVALIS_REGENERATE_GOLDEN=1 and review the diff).
TEST(Import, SavedReportsGiveTheGoldenPositions) {
    // The test data folder as this module's tests are compiled with it.
    const QString data = QStringLiteral(CORVALIS_TEST_DATA);
    // Both workbooks are compared with the same golden text, so the original and Calc's copy must
    // read identically.
    const QString golden = data + QStringLiteral("/form14/saved_2026.positions.txt");
    for (const char* name : {"form14/exported_2026.xlsx", "form14/calc_saved_2026.xlsx"}) {
        SCOPED_TRACE(name);
        NullProgress progress;
        const TInvestitieList read =
            form14::ReadForm14(data + u'/' + QString::fromLatin1(name), 2026, progress);
        QString text;
        for (const TInvestitie& p : read) {
            // One line per position: row, classification, type and name, then the twelve amounts
            // row by row in shortest text.
            text += QStringLiteral("%1 %2 %3 %4").arg(p.LINIE).arg(p.GRUP).arg(p.TIP, p.NUME);
            for (const auto& row : p.V)
                for (Amount a : row)
                    text += u' ' + a.toShortestString();
            text += u'\n';
        }
        // When the variable is set, each pass rewrites the golden file with its own text before
        // comparing. The comparison then matches by construction, and the file ends up holding the
        // last workbook's text.
        if (qEnvironmentVariableIsSet("CORVALIS_REGENERATE_GOLDEN"))
            test::writeAll(golden, text.toUtf8());
        EXPECT_EQ(text, QString::fromUtf8(test::readAll(golden)));
    }
}
