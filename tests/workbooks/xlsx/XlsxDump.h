// A normalised dump of a workbook for tests: one line per non-empty cell,
// "14!C17 n 1234.5 =SUM(D17:I17)", then merges, row heights and defined
// names. Whole workbooks are compared through it, never by their zip bytes.
#pragma once

#include "workbooks/xlsx/Workbook.h"

#include <sstream>
#include <string>

namespace corvalis::test {

inline std::string dumpSheet(xlsx::Worksheet& ws) {
    std::ostringstream out;
    for (const xlsx::Row& r : ws.rows()) {
        if (r.hasHeight)
            out << ws.name() << "!row" << r.number << " ht " << r.height << "\n";
        for (const xlsx::Cell& c : r.cells) {
            if (c.type == xlsx::CellType::Empty && c.formula.empty())
                continue;
            static const char kinds[] = {'-', 'n', 's', 'b', 'e'};
            out << ws.name() << '!' << xlsx::cellName(r.number, c.col) << ' ' << kinds[int(c.type)]
                << ' ' << c.value;
            if (!c.formula.empty())
                out << " =" << c.formula;
            out << "\n";
        }
    }
    for (const auto& m : ws.merges())
        out << ws.name() << "!merge " << xlsx::rangeName(m) << "\n";
    return out.str();
}

inline std::string dumpWorkbook(xlsx::Workbook& book) {
    std::string out;
    for (int i = 0; i < book.sheetCount(); ++i)
        out += dumpSheet(book.sheet(i));
    for (const auto& n : book.definedNames())
        out += "name " + n.name + " " + std::to_string(n.localSheetId) + " " + n.value + "\n";
    return out;
}

} // namespace corvalis::test
