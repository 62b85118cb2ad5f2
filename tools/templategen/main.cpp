// corvalis-templategen ROWS.txt OUT.xlsx
//
// Builds the built-in Form 14 template (sheet "14", 531 rows) from the row
// table. Runs at build time; the program embeds the result and writes it as
// ModelCorvalis.xlsx into a data folder that has none.
#include "core/Error.h"
#include "workbooks/form14/Layout.h"
#include "workbooks/xlsx/Workbook.h"
#include "workbooks/xlsx/XlsxError.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

using namespace corvalis;
using namespace corvalis::form14;

namespace {

// Fonts: 0 Arial 10, 1 Arial 10 bold, 2 Arial 12 bold. Borders: 0 none, 1 thin.
// Cell formats, by index: see the enum below.
const char* kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="dd.mm.yyyy"/></numFmts>)"
    R"(<fonts count="3">)"
    R"(<font><sz val="10"/><name val="Arial"/><family val="2"/><charset val="238"/></font>)"
    R"(<font><b/><sz val="10"/><name val="Arial"/><family val="2"/><charset val="238"/></font>)"
    R"(<font><b/><sz val="12"/><name val="Arial"/><family val="2"/><charset val="238"/></font>)"
    R"(</fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>)"
    R"(<border><left style="thin"><color indexed="64"/></left><right style="thin"><color indexed="64"/></right>)"
    R"(<top style="thin"><color indexed="64"/></top><bottom style="thin"><color indexed="64"/></bottom>)"
    R"(<diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="12">)"
    // 0 plain
    R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    // 1 bold
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)"
    // 2 title, centred
    R"(<xf numFmtId="0" fontId="2" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1">)"
    R"(<alignment horizontal="center" vertical="center"/></xf>)"
    // 3 column heading
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1" applyAlignment="1">)"
    R"(<alignment horizontal="center" vertical="center"/></xf>)"
    // 4 column heading, wrapped
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1" applyAlignment="1">)"
    R"(<alignment horizontal="center" vertical="center" wrapText="1"/></xf>)"
    // 5 the expenses date
    R"(<xf numFmtId="164" fontId="1" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyFont="1" applyBorder="1" applyAlignment="1">)"
    R"(<alignment horizontal="center" vertical="center"/></xf>)"
    // 6 body label
    R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1" applyAlignment="1">)"
    R"(<alignment vertical="center"/></xf>)"
    // 7 body label, wrapped
    R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1" applyAlignment="1">)"
    R"(<alignment vertical="center" wrapText="1"/></xf>)"
    // 8 body heading
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1" applyAlignment="1">)"
    R"(<alignment vertical="center"/></xf>)"
    // 9 body heading, wrapped
    R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1" applyAlignment="1">)"
    R"(<alignment vertical="center" wrapText="1"/></xf>)"
    // 10 I / II
    R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1" applyAlignment="1">)"
    R"(<alignment horizontal="center" vertical="center"/></xf>)"
    // 11 amount
    R"(<xf numFmtId="4" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1" applyAlignment="1">)"
    R"(<alignment vertical="center"/></xf>)"
    R"(</cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

// The enumerators are the cellXfs indexes of kStyles, in the same order, so a value stored as a
// cell's style selects the matching xf entry. Adding or reordering an xf means changing this enum
// and the cellXfs count attribute to match.
enum Style : uint32_t {
    Plain = 0,
    Bold,
    Title,
    Head,
    HeadWrap,
    Date,
    Label,
    LabelWrap,
    Heading,
    HeadingWrap,
    Centre,
    Amount
};

// Maps a style name from the row table to a cellXfs index. Only bold, title, head, headwrap and
// date are recognised. Any other name, including an empty or misspelt one, falls back to Plain
// without any error.
uint32_t styleNamed(const QString& name) {
    if (name == u"bold")
        return Bold;
    if (name == u"title")
        return Title;
    if (name == u"head")
        return Head;
    if (name == u"headwrap")
        return HeadWrap;
    if (name == u"date")
        return Date;
    return Plain;
}

// QString::toStdString yields UTF-8, which is what the xlsx layer's std::string parameters
// receive.
std::string utf8(const QString& s) {
    return s.toStdString();
}

// Works in a fixed order: column widths, the table's row heights, its cells, its merges, then the
// generated body rows and the print settings. The book is saved only at the end, so an exception
// from any earlier step leaves no output file.
void writeTemplate(const Layout& layout, const QString& out) {
    xlsx::Workbook book = xlsx::Workbook::create("14", kStyles);
    xlsx::Worksheet& ws = book.sheet(0);
    ws.setDefaultRowHeight(12.75);
    for (const auto& [letters, width] : layout.widths)
        ws.setColumnWidth(xlsx::columnNumber(utf8(letters)), width);
    for (const auto& [row, height] : layout.heights)
        ws.setRowHeight(row, height);
    for (const LayoutCell& c : layout.cells) {
        auto address = xlsx::parseCell(utf8(c.ref));
        // An unparsable reference in the row table stops the whole build. main reports the Error
        // and exits with 1.
        if (!address)
            throw Error(QStringLiteral("Referinta gresita: ") + c.ref);
        // The style is set even when the cell has no text, so bordered or formatted empty cells
        // still exist in the sheet.
        ws.cellAt(address->row, address->col).style = styleNamed(c.style);
        if (!c.text.isEmpty())
            ws.setString(address->row, address->col, utf8(c.text));
    }
    for (const QString& m : layout.merges)
        ws.merge(*xlsx::parseRange(utf8(m)));

    for (const LayoutRow& r : layout.rows) {
        const int n = r.row;
        // Heading and General rows take one sheet row each: the label goes in A, and B..I get
        // borders but stay empty. Every other kind takes the pair of rows n and n+1.
        if (r.kind == RowKind::Heading || r.kind == RowKind::General) {
            // size() counts UTF-16 code units. For example, a 75-unit label exceeds 60, so it gets
            // HeadingWrap and a row height of 38.25, replacing any height the table set for that
            // row.
            const bool longText = r.labelI.size() > 60;
            ws.cellAt(n, 1).style = longText ? HeadingWrap : Heading;
            ws.setString(n, 1, utf8(r.labelI));
            for (int col = 2; col <= 9; ++col)
                ws.cellAt(n, col).style = Label;
            if (longText) // three lines of Arial 10 in column A
                ws.setRowHeight(n, 38.25);
            continue;
        }
        // Both rows of every pair are styled, Slot pairs included, so an empty slot keeps its
        // borders and amount format for a later fill.
        for (int k = 0; k < 2; ++k) {
            ws.cellAt(n + k, 1).style = r.mergeLabel ? LabelWrap : Label;
            ws.cellAt(n + k, 2).style = Centre;
            for (int col = 3; col <= 9; ++col)
                ws.cellAt(n + k, col).style = Amount;
        }
        if (r.kind == RowKind::Slot)
            continue; // an empty project pair: no label, no I/II, no amounts
        ws.setString(n, 1, utf8(r.labelI));
        if (!r.labelII.isEmpty())
            ws.setString(n + 1, 1, utf8(r.labelII));
        // Joins column A of the pair into one cell, which is why the label cells above get the
        // wrapping style when mergeLabel is set.
        if (r.mergeLabel)
            ws.merge({n, 1, n + 1, 1});
        for (int k = 0; k < 2; ++k) {
            ws.setString(n + k, 2, k == 0 ? "I" : "II");
            const std::string row = std::to_string(n + k);
            // Column C of each row sums D..I of that same row. For example, a pair at n = 140 gets
            // SUM(D140:I140) and SUM(D141:I141). The cached result is "0" because the template
            // holds no amounts.
            ws.setFormula(n + k, 3, "SUM(D" + row + ":I" + row + ")", "0");
        }
    }

    ws.setPageSetup({9, true, 95, true});
    book.setDefinedName("_xlnm.Print_Area", 0, "'14'!$A$1:$I$" + std::to_string(kTemplateRows));
    // Rows 11 to 16 repeat at the top of every printed page.
    book.setDefinedName("_xlnm.Print_Titles", 0, "'14'!$11:$16");
    // Asks the spreadsheet program to recompute on open, so the cached "0" results are replaced by
    // real sums.
    book.setFullCalcOnLoad(true);
    book.save(utf8(out));
}

} // namespace

// Exit codes are 2 for a wrong argument count, 1 for an Error or XlsxError (message on stderr),
// and 0 for success.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvalis-templategen ROWS.txt OUT.xlsx\n");
        return 2;
    }
    try {
        // Paths from argv are decoded with the local 8-bit encoding, while the row table's content
        // is decoded as UTF-8.
        QFile in(QString::fromLocal8Bit(argv[1]));
        if (!in.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Nu pot citi ") + in.fileName());
        // The table is fully parsed before writing starts, so a parse failure also leaves no
        // output file.
        const Layout layout = parseLayout(QString::fromUtf8(in.readAll()));
        writeTemplate(layout, QString::fromLocal8Bit(argv[2]));
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const xlsx::XlsxError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
