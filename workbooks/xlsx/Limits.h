// What a workbook may ask of us once its parts are inflated: the one place
// where the reader's budgets are named. A valid package can still declare a
// million sheets, a string of megabytes that every cell repeats, or millions
// of cells in a few kilobytes; the reader holds what the file holds (a cell
// refers to its shared string, never a copy) and stops, with XlsxError
// TooLarge, at the first budget it passes. A Form 14 report (one sheet of a
// few thousand cells, a few thousand short strings) never comes near them.
#pragma once

#include <cstdint>

namespace corvalis::xlsx {

struct BookLimits {
    // Sheets listed in the workbook part.
    int maxSheets = 256;
    // Cells held (values, formulas or styles), over every sheet read.
    int64_t maxCells = 1000000;
    // Entries of the shared string table.
    int64_t maxStrings = 500000;
    // Bytes of text held: the shared strings once each, plus the inline
    // texts and the formulas of the cells (a shared formula is written out
    // for each cell it covers, and counted so).
    int64_t maxTextBytes = 16ll << 20;
    // Parts parsed whole into a tree (workbook, relationships, content types,
    // styles, a sheet outside its rows): a tree costs many times its text.
    uint64_t maxWholePartBytes = 4ull << 20;
    // Bytes of sheet rows parsed into one tree at a time.
    uint64_t rowChunkBytes = 1ull << 20;
};

} // namespace corvalis::xlsx
