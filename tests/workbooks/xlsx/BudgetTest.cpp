// Valid workbooks that ask for a lot once parsed: the reader holds what the
// file holds (a shared string once, however many cells show it) and refuses,
// with TooLarge, whatever passes the budgets of Limits.h. The workbooks are
// built here; the budgets are made small so the fixtures stay small.
#include "workbooks/xlsx/Limits.h"
#include "workbooks/xlsx/Workbook.h"
#include "workbooks/xlsx/XlsxError.h"
#include "workbooks/xlsx/Zip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace corvalis::xlsx;

namespace {

// The main and relationships namespaces go on the workbook, worksheet and sst roots. The r prefix
// is needed for the r:id attributes on sheet entries.
const char* kNs =
    R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// A package of one sheet "14" (plus `extraSheets` listed sheets on the same
// part), with `rows` as the sheet's rows and `items` as its shared strings.
std::string package(const std::string& rows, const std::string& items, int extraSheets = 0) {
    // Every extra sheet points at rId1, so all listed sheets share the one worksheet part. Their
    // sheetIds start at 2, after sheet "14".
    std::string sheets = R"(<sheet name="14" sheetId="1" r:id="rId1"/>)";
    for (int i = 0; i < extraSheets; ++i)
        sheets += "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i + 2) +
                  R"(" r:id="rId1"/>)";
    // Holds only what the reader needs: content types, the root relationship to the workbook, and
    // the workbook's relationships to sheet1 and the shared strings.
    const std::vector<ZipEntry> entries = {
        {"[Content_Types].xml",
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/></Types>)"},
        {"_rels/.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         std::string("<workbook ") + kNs + "><sheets>" + sheets + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
         R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml",
         std::string("<worksheet ") + kNs + "><sheetData>" + rows + "</sheetData></worksheet>"},
        {"xl/sharedStrings.xml", std::string("<sst ") + kNs + ">" + items + "</sst>"},
    };
    // writeZip writes to a file, so the package goes through the test temp directory. It is read
    // back in 64 KiB chunks and the file is deleted before the bytes are returned.
    const std::string path = ::testing::TempDir() + "budget.xlsx";
    writeZip(path, entries);
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    std::fclose(f);
    std::remove(path.c_str());
    return bytes;
}

// Counts from 1, so the index serves directly as a row number. An n of 0 or less gives an empty
// string.
std::string repeat(int n, const std::function<std::string(int)>& one) {
    std::string out;
    for (int i = 1; i <= n; ++i)
        out += one(i);
    return out;
}

// Row r with `cols` cells made by `cell`.
std::string rowsOf(int rows, int cols, const std::function<std::string(int, int)>& cell) {
    // Rows get an r attribute but cells only carry one if cell() adds it. The tests then find
    // those cells by position, as cell (200, 10) in the first test shows.
    return repeat(rows, [&](int r) {
        return "<row r=\"" + std::to_string(r) + "\">" +
               repeat(cols, [&](int c) { return cell(r, c); }) + "</row>";
    });
}

// Budgets sized so each refusal case overshoots exactly one of them, with fixtures far below the
// defaults, which must still read a 600 by 9 sheet.
BookLimits small() {
    BookLimits limits;
    limits.maxSheets = 8;
    limits.maxCells = 5000;
    limits.maxStrings = 100;
    limits.maxTextBytes = 1 << 20;
    limits.maxWholePartBytes = 64 << 10;
    limits.rowChunkBytes = 4 << 10;
    return limits;
}

} // namespace

// The 2,000 cells fit maxCells. The 512 KiB text passes maxTextBytes of 1 MiB only because it is
// counted once. Equal data() pointers show the cells share one buffer.
TEST(Budget, ACellRefersToItsSharedStringWithoutACopy) {
    // 512 KiB of text shown by 2,000 cells: 1 GiB if each held a copy.
    const std::string big(512 << 10, 'x');
    const std::string bytes =
        package(rowsOf(200, 10, [](int, int) { return std::string(R"(<c t="s"><v>0</v></c>)"); }),
                "<si><t>" + big + "</t></si>");
    // The empty braces keep the default for the second parameter, so only the budgets change.
    Workbook book = Workbook::openBuffer(bytes, {}, small());
    const Worksheet& ws = book.sheet(0);
    ASSERT_EQ(ws.text(200, 10), big);
    EXPECT_EQ(ws.cell(1, 1)->value.data(), ws.cell(200, 10)->value.data()) << "one copy";
}

// 300,000 cells would exceed maxCells of 5,000, so empty cells must not count. The sheet part is
// about 1.2 MB against maxWholePartBytes of 64 KiB, so the sheet has to be read in row chunks to
// pass.
TEST(Budget, RowsOfEmptyCellsAreReadInSmallChunks) {
    // 300,000 empty cells hold nothing: the sheet reads, with no cell kept.
    const std::string bytes =
        package(rowsOf(30, 10000, [](int, int) { return std::string("<c/>"); }), "");
    Workbook book = Workbook::openBuffer(bytes, {}, small());
    EXPECT_EQ(book.sheet(0).rows().size(), 30u);
    EXPECT_EQ(book.sheet(0).cell(30, 10000), nullptr);
}

TEST(Budget, WhatPassesABudgetIsRefused) {
    // Each case overshoots one budget: 60 × 100 = 6,000 cells over 5,000; 101 strings over 100;
    // three 400 KiB strings, 1,200 KiB, over 1 MiB; and 1 + 8 = 9 sheets over 8.
    struct Case {
        const char* what;
        std::string bytes;
        const char* detail;
    } cases[] = {
        {"cells",
         package(rowsOf(60, 100, [](int, int) { return std::string("<c><v>1</v></c>"); }), ""),
         "cells"},
        {"shared formula over every cell",
         package("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:Z40\" si=\"0\">" +
                     std::string(2000, '1') + "</f></c></row>" +
                     repeat(39,
                            [](int r) {
                                // The shared formula covers A1:Z40, 1,040 cells. Repeating its
                                // 2,000 characters for each cell is about 2 MB, over the 1 MiB
                                // text budget, although the file is small.
                                return "<row r=\"" + std::to_string(r + 1) + "\">" +
                                       repeat(26,
                                              [](int) {
                                                  return std::string(
                                                      R"(<c><f t="shared" si="0"/></c>)");
                                              }) +
                                       "</row>";
                            }),
                 ""),
         "text and formulas"},
        {"inline texts",
         package(rowsOf(40, 10,
                        [](int, int) {
                            // 40 × 10 inline texts of 4,000 bytes give 1.6 MB, over 1 MiB, while
                            // only 400 cells are used.
                            return "<c t=\"inlineStr\"><is><t>" + std::string(4000, 'y') +
                                   "</t></is></c>";
                        }),
                 ""),
         "text and formulas"},
        {"shared strings",
         package("", repeat(101, [](int) { return std::string("<si><t>a</t></si>"); })),
         "shared strings"},
        {"bytes of shared strings",
         package(
             "",
             repeat(3, [](int) { return "<si><t>" + std::string(400 << 10, 'z') + "</t></si>"; })),
         "text and formulas"},
        {"sheets", package("", "", 8), "sheets"},
    };
    // sheet(0) is called inside the try so that a refusal raised when the sheet is read also
    // counts. Each case must fail with TooLarge, and the message must name the budget through its
    // detail text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Workbook book = Workbook::openBuffer(c.bytes, {}, small());
            book.sheet(0);
            ADD_FAILURE() << "read";
        } catch (const XlsxError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::TooLarge) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.detail), std::string::npos) << e.what();
        }
    }
    // The default budgets read a Form 14-sized workbook.
    EXPECT_NO_THROW(
        Workbook::openBuffer(
            package(rowsOf(600, 9, [](int, int) { return std::string("<c t=\"s\"><v>0</v></c>"); }),
                    "<si><t>text</t></si>"))
            .sheet(0));
}
