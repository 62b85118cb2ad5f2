// A small evaluator for the formulas a Form 14 sheet holds when a workbook
// comes without cached results: numbers, cell references, SUM over cells and
// ranges, + - * /, unary minus and parentheses. Anything else is refused, so
// the caller can name the cell it cannot compute.
#pragma once

#include "workbooks/xlsx/Worksheet.h"

#include <optional>
#include <string_view>

namespace corvalis::xlsx {

// The value of `formula` (without '=') on `sheet`; nullopt when the formula
// uses anything outside the subset, refers to a text or an error, divides by
// zero, or refers (through other formulas) back to itself.
std::optional<double> evaluateFormula(const Worksheet& sheet, std::string_view formula);

// The numeric value of a cell: its number, its cached result, or its formula
// evaluated when it has no cached result. nullopt for text, boolean, error or
// a formula outside the subset.
std::optional<double> numericValue(const Worksheet& sheet, int row, int col);

} // namespace corvalis::xlsx
