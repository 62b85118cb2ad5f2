// A1-style references: column letters, cell addresses, ranges, and the
// rewriting of the references inside a formula or a defined name when rows
// are inserted or a formula is copied to another place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalis::xlsx {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

struct CellAddress {
    int row = 0; // 1-based
    int col = 0; // 1-based
};

struct RangeAddress {
    int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
    bool contains(int row, int col) const {
        return row >= row1 && row <= row2 && col >= col1 && col <= col2;
    }
    bool intersects(const RangeAddress& o) const {
        return row1 <= o.row2 && o.row1 <= row2 && col1 <= o.col2 && o.col1 <= col2;
    }
    bool operator==(const RangeAddress&) const = default;
};

std::string columnLetters(int col); // 1 -> "A", 27 -> "AA"
// "AA" -> 27; 0 when not letters or beyond the grid.
int columnNumber(std::string_view letters);
std::string cellName(int row, int col); // "C17"
// "C17", "$C$17"; nullopt when malformed or outside the grid.
std::optional<CellAddress> parseCell(std::string_view text);
// "A1:I531", "B3" (a single cell); nullopt when malformed.
std::optional<RangeAddress> parseRange(std::string_view text);
std::string rangeName(const RangeAddress& range); // "A7:I7", or "B3" for one cell

// Rewrites the row numbers in `formula` as Excel does when `count` rows are
// inserted at row `at` of sheet `sheet`: every row >= at grows by `count`.
// References qualified with another sheet's name are left alone; unqualified
// ones count as `sheet` when `unqualifiedIsSheet`. String literals are kept.
std::string shiftRows(std::string_view formula, int at, int count, std::string_view sheet,
                      bool unqualifiedIsSheet = true);

// Moves the relative parts (no '$') of every reference by the offsets, as a
// formula copied `rowDelta` rows down and `colDelta` columns right.
std::string translateFormula(std::string_view formula, int rowDelta, int colDelta);

} // namespace corvalis::xlsx
