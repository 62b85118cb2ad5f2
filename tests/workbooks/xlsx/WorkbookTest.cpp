/*
 * Tests the workbook layer through whole packages: save and open, row insertion, sheets added and
 * removed, packages laid out differently, and damaged sheet parts. Cells, merges and defined names
 * are compared through the text dump of XlsxDump.h, so two saves count as equal when their dumps
 * match, even if their zip bytes differ. Most tests start from sample(), one sheet "14" with two
 * print names local to it. The last test damages the saved sheet part 300 times and requires each
 * round either to load, dump and save again, or to throw XlsxError.
 */
#include "workbooks/xlsx/Workbook.h"
#include "tests/workbooks/xlsx/XlsxDump.h"
#include "workbooks/xlsx/XlsxError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvalis::xlsx;

namespace {

// One sheet named "14". It holds strings that need XML escaping, Romanian diacritics, a
// twelve-digit number, a formula with a cached value, a merge across A7:I7, a custom row height,
// and two print names local to sheet 0.
Workbook sample() {
    Workbook book = Workbook::create("14");
    Worksheet& ws = book.sheet(0);
    ws.setString(1, 1, "JUDETUL ALBA");
    ws.setString(2, 1, " leading blank & <markup> \"quoted\"");
    ws.setString(3, 1, "ţară şi ăâî");
    ws.setNumber(17, 4, "999999999999.99");
    // The cached value equals D17 because D18..I17 stay empty, so the saved value agrees with the
    // formula.
    ws.setFormula(17, 3, "SUM(D17:I17)", "999999999999.99");
    ws.merge({7, 1, 7, 9});
    ws.setRowHeight(17, 25.5);
    // Local sheet id 0 ties both names to sheet "14". Row insertions on that sheet rewrite their
    // row numbers, as the next test shows.
    book.setDefinedName("_xlnm.Print_Area", 0, "'14'!$A$1:$I$531");
    book.setDefinedName("_xlnm.Print_Titles", 0, "'14'!$11:$16");
    return book;
}

} // namespace

TEST(Workbook, SaveAndOpenGiveTheSameCells) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.xlsx").toStdString();
    Workbook book = sample();
    const std::string before = corvalis::test::dumpWorkbook(book);
    // Set only after the dump is taken: the flag is not part of the dump, and the comparison must
    // still hold with it on.
    book.setFullCalcOnLoad(true);
    book.save(path);
    Workbook again = Workbook::open(path);
    EXPECT_EQ(corvalis::test::dumpWorkbook(again), before);
    EXPECT_EQ(again.definedName("_xlnm.Print_Area", 0), "'14'!$A$1:$I$531");
    // Saving an opened workbook again changes nothing.
    const std::string path2 = dir.filePath("b.xlsx").toStdString();
    // A second save of the opened book must give the same dump, so nothing is lost or added by one
    // open and save cycle.
    again.save(path2);
    Workbook third = Workbook::open(path2);
    EXPECT_EQ(corvalis::test::dumpWorkbook(third), before);
}

// insertRows(sheet, at row, count). Inserting 4 rows at row 100 moves the print area's end from
// 531 to 535 and leaves 11:16 alone, since it lies above row 100.
TEST(Workbook, InsertRowsMovesDefinedNames) {
    Workbook book = sample();
    book.insertRows(0, 100, 4);
    EXPECT_EQ(book.definedName("_xlnm.Print_Area", 0), "'14'!$A$1:$I$535");
    EXPECT_EQ(book.definedName("_xlnm.Print_Titles", 0), "'14'!$11:$16");
    // Two rows at row 15 fall inside 11:16, so its end grows to 18 while its start stays at 11.
    // The formula in C17 moves to C19, and its own-row range moves with it.
    book.insertRows(0, 15, 2);
    EXPECT_EQ(book.definedName("_xlnm.Print_Titles", 0), "'14'!$11:$18");
    EXPECT_EQ(book.sheet(0).cell(19, 3)->formula, "SUM(D19:I19)");
}

TEST(Workbook, AddAndRemoveASheet) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.xlsx").toStdString();
    Workbook book = sample();
    // The new sheet gets index 1, and the print area set next is local to it, not to sheet "14".
    Worksheet& scratch = book.addSheet("Masurare");
    scratch.setString(1, 1, "x");
    book.setDefinedName("_xlnm.Print_Area", 1, "Masurare!$A$1:$A$1");
    EXPECT_EQ(book.sheetCount(), 2);
    EXPECT_EQ(book.sheetIndex("Masurare"), 1);
    book.save(path);
    {
        // Reopened in its own scope, so this workbook is gone before the same path is written
        // again.
        Workbook two = Workbook::open(path);
        EXPECT_EQ(two.sheetCount(), 2);
        EXPECT_EQ(two.sheet(1).text(1, 1), "x");
    }
    // Removing sheet 1 also drops the name local to it. No global print area exists (-1), and only
    // sheet 0's two names are saved.
    book.removeSheet(1);
    EXPECT_EQ(book.sheetCount(), 1);
    EXPECT_FALSE(book.definedName("_xlnm.Print_Area", -1));
    book.save(path);
    Workbook one = Workbook::open(path);
    EXPECT_EQ(one.sheetCount(), 1);
    EXPECT_EQ(one.sheetName(0), "14");
    EXPECT_EQ(one.definedNames().size(), 2u);
}

// The package is built by hand, not saved by Workbook. The relationship prefix is "rel" rather
// than the usual one, so attributes must be matched by namespace. Sheet "14" sits second, at index
// 1. One target is absolute and one runs through "..", and both must resolve inside xl/.
TEST(Workbook, ReadsACalcStylePackage) {
    // A package laid out as another spreadsheet program writes it: absolute
    // relationship targets, a sheet part with another name, inline strings,
    // a calcChain that must be dropped after rows move.
    Workbook base = sample();
    QTemporaryDir dir;
    const std::string path = dir.filePath("calc.xlsx").toStdString();
    writeZip(
        path,
        {{"[Content_Types].xml",
          R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
          R"(<Default Extension="xml" ContentType="application/xml"/>)"
          R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
          R"(<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>)"
          R"(</Types>)"},
         {"_rels/.rels",
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
          R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/xl/workbook.xml"/></Relationships>)"},
         {"xl/workbook.xml",
          R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
          R"(<sheets><sheet name="Foaie1" sheetId="1" rel:id="rIdA"/><sheet name="14" sheetId="2" rel:id="rIdB"/></sheets></workbook>)"},
         {"xl/_rels/workbook.xml.rels",
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
          R"(<Relationship Id="rIdA" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/a.xml"/>)"
          R"(<Relationship Id="rIdB" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/../worksheets/b.xml"/>)"
          R"(<Relationship Id="rIdC" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/>)"
          R"(</Relationships>)"},
         {"xl/worksheets/a.xml",
          R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)"},
         {"xl/worksheets/b.xml",
          R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
          R"(<row r="7"><c r="A7" t="inlineStr"><is><t>PROGRAMUL</t></is></c><c r="C7"><f>A1+1</f><v>1</v></c></row></sheetData></worksheet>)"},
         {"xl/calcChain.xml",
          R"(<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="C7" i="2"/></calcChain>)"}});
    Workbook book = Workbook::open(path);
    ASSERT_EQ(book.sheetIndex("14"), 1);
    EXPECT_EQ(book.sheet(1).text(7, 1), "PROGRAMUL");
    // Two rows go in at row 3 of sheet "14", so A7 moves to A9. The formula in C7 refers to A1,
    // which lies above row 3 and keeps its text.
    book.insertRows(1, 3, 2);
    const std::string out = dir.filePath("out.xlsx").toStdString();
    book.save(out);
    auto entries = readZip(out);
    // No part named calcChain is written, and no other part mentions it, including the content
    // types and the workbook relationships.
    for (const auto& e : entries) {
        EXPECT_NE(e.name, "xl/calcChain.xml");
        EXPECT_EQ(e.data.find("calcChain"), std::string::npos) << e.name;
    }
    Workbook again = Workbook::open(out);
    EXPECT_EQ(again.sheet(1).text(9, 1), "PROGRAMUL");
    // The empty sheetData of the first sheet loads as no rows at all.
    EXPECT_EQ(again.sheet(0).rows().size(), 0u);
}

// Damaged packages built from a sound one: every cut and many flipped bytes
// of the sheet part either load or raise XlsxError, never anything worse.
TEST(Workbook, DamagedPartsFailCleanly) {
    // One more formula without a cached value, so the saved sheet part also holds a formula with
    // no value.
    Workbook book = sample();
    book.sheet(0).setFormula(18, 3, "SUM(D18:I18)", "");
    const std::string bytes = book.saveToBuffer();
    auto entries = readZipBuffer(bytes);
    // The saved sheet part is located by its name among the entries read back from the buffer.
    size_t sheetIndex = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == "xl/worksheets/sheet1.xml")
            sheetIndex = i;
    const std::string original = entries[sheetIndex].data;
    QTemporaryDir dir;
    const std::string path = dir.filePath("d.xlsx").toStdString();
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run damages the part in the same
    // places.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int loaded = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::string xml = original;
        // Every third round cuts the part to a random length below its size. The other rounds
        // overwrite 1 to 5 bytes (1 + round % 5) with one of the 22 characters listed, each
        // significant to XML or to cell references.
        if (round % 3 == 0) {
            xml.resize(next() % xml.size());
        } else {
            for (int k = 0; k < 1 + round % 5; ++k)
                xml[next() % xml.size()] = "<>\"=/0123456789Ats &;:"[next() % 22];
        }
        entries[sheetIndex].data = xml;
        writeZip(path, entries);
        try {
            // Opening, dumping every sheet and saving again must all complete or throw XlsxError.
            // Any other exception escapes the try and fails the test.
            Workbook w = Workbook::open(path);
            for (int i = 0; i < w.sheetCount(); ++i)
                corvalis::test::dumpSheet(w.sheet(i));
            w.save(path);
            ++loaded;
        } catch (const XlsxError&) {
            ++refused;
        }
    }
    // At least one round must be refused, so the damage reaches the parser; and each of the 300
    // rounds must end in one of the two outcomes.
    EXPECT_GT(refused, 0);
    EXPECT_EQ(loaded + refused, 300);
}
