/*
 * Tests Worksheet against hand-written sheet XML: reading each kind of cell value, expanding
 * shared formulas, refusing broken sheets, and keeping huge dimensions cheap. It also covers
 * inserting and copying rows with merges, column widths, and page setup written in schema order,
 * plus one test of Styles. The helper sheet() wraps a sheetData body in a worksheet whose default
 * row height is 12.75. roundTrip() writes a sheet with sheetXml, gives it a shared-string
 * callback, and loads the result into a fresh sheet to compare dumps.
 */
#include "workbooks/xlsx/Worksheet.h"
#include "tests/workbooks/xlsx/XlsxDump.h"
#include "workbooks/xlsx/Styles.h"
#include "workbooks/xlsx/XlsxError.h"

#include <gtest/gtest.h>

using namespace corvalis::xlsx;

namespace {

// The tail goes after sheetData, where mergeCells belongs. The default height 12.75 is what an
// inserted row reports later.
std::string sheet(const std::string& body, const std::string& tail = {}) {
    return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
           R"(<sheetFormatPr defaultRowHeight="12.75"/><sheetData>)" +
           body + "</sheetData>" + tail + "</worksheet>";
}

std::string roundTrip(const Worksheet& ws) {
    std::vector<std::string> strings;
    // The callback numbers the strings in the order they are written, with no deduplication: the
    // first gets 0, the second 1. The vector then serves as the string table for load.
    std::string xml = sheetXml(ws, [&](const std::string& s) {
        strings.push_back(s);
        return uint32_t(strings.size() - 1);
    });
    Worksheet again(ws.name());
    again.load(xml, strings);
    return corvalis::test::dumpSheet(again);
}

} // namespace

// One row with a cell of each kind. A3's shared-string index 1 picks "JUDETUL ALBA" from the
// two-entry table, and B3's two rich runs join into "Rich text". G3, a formula typed str, dumps as
// a string whose formula has &amp; decoded.
TEST(Worksheet, ReadsEveryValueKind) {
    Worksheet ws("14");
    ws.load(
        sheet(
            R"(<row r="3" ht="30" customHeight="1">)"
            R"(<c r="A3" t="s"><v>1</v></c>)"
            R"(<c r="B3" t="inlineStr"><is><r><t>Rich </t></r><r><rPr><b/></rPr><t>text</t></r></is></c>)"
            R"(<c r="C3" s="2"><f>SUM(D3:I3)</f><v>12.5</v></c>)"
            R"(<c r="D3"><v>1234567890123.45</v></c>)"
            R"(<c r="E3" t="b"><v>1</v></c>)"
            R"(<c r="F3" t="e"><v>#N/A</v></c>)"
            R"(<c r="G3" t="str"><f>"x"&amp;"y"</f><v>xy</v></c>)"
            R"(<c r="H3" s="4"/></row>)"),
        {"zero", "JUDETUL ALBA"});
    EXPECT_EQ(corvalis::test::dumpSheet(ws), "14!row3 ht 30\n"
                                             "14!A3 s JUDETUL ALBA\n"
                                             "14!B3 s Rich text\n"
                                             "14!C3 n 12.5 =SUM(D3:I3)\n"
                                             "14!D3 n 1234567890123.45\n"
                                             "14!E3 b 1\n"
                                             "14!F3 e #N/A\n"
                                             "14!G3 s xy =\"x\"&\"y\"\n");
    // Row 8 - 5 = 3, column 8 = H: H3 has no value and is missing from the dump, yet keeps style
    // 4.
    EXPECT_EQ(ws.style(8 - 5, 8), 4u); // a styled empty cell is kept
    EXPECT_EQ(roundTrip(ws), corvalis::test::dumpSheet(ws));
}

// C17 holds the master formula for C17:C19 under si 0. C18 refers to it and gets the master text
// shifted by one row.
TEST(Worksheet, ExpandsSharedFormulas) {
    Worksheet ws("14");
    ws.load(
        sheet(
            R"(<row r="17"><c r="C17"><f t="shared" ref="C17:C19" si="0">SUM(D17:I17)</f><v>1</v></c></row>)"
            R"(<row r="18"><c r="C18"><f t="shared" si="0"/><v>2</v></c></row>)"),
        {});
    // SUM(D17:I17) shifted down one row gives SUM(D18:I18).
    EXPECT_EQ(ws.cell(18, 3)->formula, "SUM(D18:I18)");
}

// Each case must throw XlsxError of the listed kind. With the one-entry string table, index 7 and
// -1 are both out of range. Row 1048577 is one past the last row. Rows must rise, and a cell's
// reference must name its own row. "1x" is not a number, and A0 names row zero.
TEST(Worksheet, RefusesBrokenSheets) {
    const struct {
        const char* name;
        std::string xml;
        ErrorKind kind;
    } cases[] = {
        {"shared string index", sheet(R"(<row r="1"><c r="A1" t="s"><v>7</v></c></row>)"),
         ErrorKind::SharedStringIndex},
        {"negative index", sheet(R"(<row r="1"><c r="A1" t="s"><v>-1</v></c></row>)"),
         ErrorKind::SharedStringIndex},
        {"row beyond the grid", sheet(R"(<row r="1048577"/>)"), ErrorKind::BadReference},
        {"rows out of order", sheet(R"(<row r="5"/><row r="4"/>)"), ErrorKind::BadReference},
        {"cell in another row", sheet(R"(<row r="5"><c r="A6"><v>1</v></c></row>)"),
         ErrorKind::BadReference},
        {"bad number", sheet(R"(<row r="5"><c r="A5"><v>1x</v></c></row>)"), ErrorKind::BadXml},
        {"not xml", "<worksheet><sheetData>", ErrorKind::BadXml},
        {"bad merge", sheet("", R"(<mergeCells><mergeCell ref="A0:B2"/></mergeCells>)"),
         ErrorKind::BadReference},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Worksheet ws("14");
        try {
            // A one-entry table, so index 0 would be valid and the index cases fail only through
            // their own value.
            ws.load(c.xml, {"only"});
            ADD_FAILURE() << "loaded";
        } catch (const XlsxError& e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
    }
}

// The dimension claims the whole grid, but only stored rows count. One row is kept, and lastRow
// still reports its number.
TEST(Worksheet, AHugeDimensionCostsNothing) {
    Worksheet ws("14");
    ws.load(
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<dimension ref="A1:XFD1048576"/><sheetData><row r="1048576"><c r="XFD1048576"><v>1</v></c></row>)"
        R"(</sheetData></worksheet>)",
        {});
    // One row in the vector shows that nothing is allocated for the dimension's range.
    EXPECT_EQ(ws.rows().size(), 1u);
    EXPECT_EQ(ws.lastRow(), 1048576);
}

TEST(Worksheet, InsertRowsMovesEverythingBelow) {
    Worksheet ws("14");
    ws.load(
        sheet(
            R"(<row r="2"><c r="A2" t="s"><v>0</v></c></row>)"
            R"(<row r="5" ht="40" customHeight="1" s="3" customFormat="1"><c r="A5" t="s"><v>0</v></c><c r="C5"><f>SUM(D5:I5)+A2</f><v>0</v></c></row>)",
            R"(<mergeCells><mergeCell ref="A5:A6"/><mergeCell ref="A1:I1"/><mergeCell ref="B4:B5"/></mergeCells>)"),
        {"x"});
    // Three rows go in at row 5: row 5 becomes 8 with its height and row attributes, row 2 stays,
    // and a new row 5 takes the default 12.75. In the formula, D5:I5 becomes D8:I8 while A2 stays.
    ws.insertRows(5, 3);
    EXPECT_EQ(ws.text(8, 1), "x");
    EXPECT_EQ(ws.text(2, 1), "x");
    EXPECT_EQ(ws.cell(8, 3)->formula, "SUM(D8:I8)+A2");
    EXPECT_EQ(ws.rowHeight(8), 40);
    EXPECT_EQ(ws.rowHeight(5), 12.75);
    EXPECT_EQ(ws.row(8)->attributes.size(), 2u);
    std::vector<std::string> merges;
    for (const auto& m : ws.merges())
        merges.push_back(rangeName(m));
    // A5:A6 lies wholly below and moves to A8:A9. A1:I1 lies above and is untouched. B4:B5
    // straddles row 5, so its top stays at 4 and its bottom grows to 8.
    EXPECT_EQ(merges, (std::vector<std::string>{"A8:A9", "A1:I1", "B4:B8"}));
    // The merge is given as {top row, left column, bottom row, right column}, so this is A9:B10.
    // It overlaps A8:A9, which is dropped while the new merge is appended, keeping the count at 3.
    ws.merge({9, 1, 10, 2}); // over the moved A8:A9: it gives way
    ASSERT_EQ(ws.merges().size(), 3u);
    EXPECT_EQ(rangeName(ws.merges().back()), "A9:B10");
    EXPECT_EQ(rangeName(ws.merges().front()), "A1:I1");
}

TEST(Worksheet, CopyRowsCopiesContentStyleAndMerges) {
    Worksheet ws("14");
    ws.setString(10, 1, "label");
    ws.setStyle(10, 1, 7);
    ws.setFormula(10, 3, "SUM(D10:I10)", "0");
    ws.setRowHeight(11, 30);
    ws.merge({10, 1, 11, 1});
    // copyRows(first row, count, destination) copies rows 10..11 to 20..21. The formula's own-row
    // range follows (D10 to D20), row 11's height goes to row 21, and merge A10:A11 is added as
    // A20:A21.
    ws.copyRows(10, 2, 20);
    EXPECT_EQ(ws.text(20, 1), "label");
    EXPECT_EQ(ws.style(20, 1), 7u);
    EXPECT_EQ(ws.cell(20, 3)->formula, "SUM(D20:I20)");
    EXPECT_EQ(ws.rowHeight(21), 30);
    ASSERT_EQ(ws.merges().size(), 2u);
    EXPECT_EQ(rangeName(ws.merges()[1]), "A20:A21");
    // Clears values in A20:I21 while styles remain. Merging A20:A21 again then adds no second
    // copy.
    ws.clearContents({20, 1, 21, 9});
    EXPECT_EQ(ws.type(20, 1), CellType::Empty);
    EXPECT_EQ(ws.style(20, 1), 7u); // formats stay
    ws.merge({20, 1, 21, 1});       // merging again keeps one merge
    EXPECT_EQ(ws.merges().size(), 2u);
}

TEST(Worksheet, ColumnsAndPageSetup) {
    Worksheet ws("14");
    ws.load(sheet(""), {});
    ws.setColumnWidth(1, 52.7109375);
    ws.setColumnWidth(3, 12);
    EXPECT_EQ(ws.columnWidth(1), 52.7109375);
    EXPECT_EQ(ws.columnWidth(3), 12);
    // Column 2 was never set and reports the default width, about 8.71.
    EXPECT_NEAR(ws.columnWidth(2), 8.71, 0.01);
    // The fields in order are paper size, landscape, scale and centred horizontally, as the checks
    // below read them back.
    ws.setPageSetup({9, true, 95, true});
    const PageSetup p = ws.pageSetup();
    EXPECT_EQ(p.paperSize, 9);
    EXPECT_TRUE(p.landscape);
    EXPECT_EQ(p.scale, 95);
    EXPECT_TRUE(p.centerHorizontally);
    // The parts come out in schema order: cols before sheetData, page setup after.
    const std::string xml = sheetXml(ws, [](const std::string&) { return 0u; });
    EXPECT_LT(xml.find("<cols>"), xml.find("<sheetData"));
    EXPECT_LT(xml.find("<sheetData"), xml.find("<printOptions"));
    EXPECT_LT(xml.find("<printOptions"), xml.find("<pageMargins"));
    EXPECT_LT(xml.find("<pageMargins"), xml.find("<pageSetup"));
}

TEST(Worksheet, FitBreaksAndFooterSurviveASave) {
    Worksheet ws("14");
    ws.load(sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row>)"), {});
    // The last three fields read back below as fitToPage, fitToWidth 1 and fitToHeight 0.
    PageSetup setup{9, true, 94, true, true, 1, 0};
    ws.setPageSetup(setup);
    // The third value is the top margin, 0.5, as read back below.
    ws.setPageMargins({0.75, 0.75, 0.5, 0.75, 0.3, 0.3});
    ws.setRowBreaks({38, 70});
    ws.setHeaderFooter({}, "&LA && B&RPagina &P din &N");
    // Two rows at row 50: the break at 70 becomes 72, while 38 lies above and stays.
    ws.insertRows(50, 2); // a break below the insertion moves with its rows

    std::vector<std::string> strings;
    const std::string xml = sheetXml(ws, [&](const std::string& s) {
        strings.push_back(s);
        return uint32_t(strings.size() - 1);
    });
    // Schema order: sheetPr first, then ... pageMargins, pageSetup, headerFooter, rowBreaks.
    EXPECT_EQ(xml.find("<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>"), xml.find("<sheetPr"));
    EXPECT_LT(xml.find("<sheetPr"), xml.find("<sheetData"));
    EXPECT_LT(xml.find("<pageSetup "), xml.find("<headerFooter"));
    EXPECT_LT(xml.find("<headerFooter"), xml.find("<rowBreaks"));
    // Row breaks are written as manual breaks and keep their row numbers.
    EXPECT_NE(xml.find(R"(<brk id="38" max="16383" man="1"/>)"), std::string::npos);

    Worksheet again("14");
    again.load(xml, strings);
    const PageSetup p = again.pageSetup();
    EXPECT_TRUE(p.fitToPage);
    EXPECT_EQ(p.fitToWidth, 1);
    EXPECT_EQ(p.fitToHeight, 0);
    EXPECT_EQ(p.scale, 94);
    EXPECT_EQ(again.pageMargins().left, 0.75);
    EXPECT_EQ(again.pageMargins().top, 0.5);
    EXPECT_EQ(again.rowBreaks(), (std::vector<int>{38, 72}));
    // "&&" in the footer stays doubled through save and load rather than collapsing to one
    // ampersand.
    EXPECT_EQ(again.oddFooter(), "&LA && B&RPagina &P din &N");
    // Empty breaks and an empty footer clear what was loaded.
    again.setRowBreaks({});
    again.setHeaderFooter({}, {});
    EXPECT_TRUE(again.rowBreaks().empty());
    EXPECT_EQ(again.oddFooter(), "");
}

// Two fonts and two cell formats: format 1 uses the bold 12-point font and number format 4.
TEST(Styles, FontsAndClones) {
    Styles st;
    st.load(
        R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<fonts count="2"><font><sz val="10"/><name val="Arial"/></font><font><b/><sz val="12"/><name val="Times New Roman"/></font></fonts>)"
        R"(<cellXfs count="2"><xf numFmtId="0" fontId="0"/><xf numFmtId="4" fontId="1"/></cellXfs></styleSheet>)");
    EXPECT_EQ(st.font(1).name, "Times New Roman");
    EXPECT_EQ(st.font(1).size, 12);
    EXPECT_TRUE(st.font(1).bold);
    EXPECT_FALSE(st.font(0).bold);
    // Cloning format 1 with the text number format appends format 2. Asking again returns the same
    // index instead of another clone.
    const uint32_t text = st.withNumberFormat(1, kTextNumberFormat);
    EXPECT_EQ(text, 2u);
    EXPECT_EQ(st.withNumberFormat(1, kTextNumberFormat), text); // remembered
    EXPECT_EQ(st.numberFormatId(text), 49);
    // The clone keeps format 1's bold font and only swaps the number format, to 49.
    EXPECT_TRUE(st.font(text).bold);
    const uint32_t wrapped = st.withWrap(text);
    EXPECT_TRUE(st.wraps(wrapped));
    // A format that already wraps is returned as it is.
    EXPECT_EQ(st.withWrap(wrapped), wrapped);
    const int date = st.ensureNumberFormat("dd.mm.yyyy");
    // The first custom number format gets id 164, and the same code asks for it again without
    // adding a second entry.
    EXPECT_EQ(date, 164);
    EXPECT_EQ(st.ensureNumberFormat("dd.mm.yyyy"), 164);
    EXPECT_EQ(st.numberFormatCode(164), "dd.mm.yyyy");
    const std::string xml = st.save();
    // Four cell formats are saved: the two loaded, the text clone and its wrapped clone.
    EXPECT_NE(xml.find(R"(<cellXfs count="4">)"), std::string::npos);
    EXPECT_LT(xml.find("<numFmts"), xml.find("<fonts"));
}
