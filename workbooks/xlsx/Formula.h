// A small evaluator for the formulas a Form 14 sheet holds when a workbook
// comes without cached results: numbers, cell references, SUM over cells and
// ranges, + - * /, unary minus and parentheses. Anything else is refused, so
// the caller can name the cell it cannot compute.
//
// A workbook is outside input: the evaluator never recurses deeper than
// FormulaLimits::maxDepth (parentheses, signs and references to other formula
// cells all count), computes each formula cell once (later references reuse
// the result, a cell met again while it is being computed is a circular
// reference) and stops after FormulaLimits::maxWork steps in all. Those three
// end in a sticky failure that says which limit was met.
#pragma once

#include "workbooks/xlsx/Worksheet.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace corvalis::xlsx {

enum class FormulaFailure {
    None,
    Unsupported, // outside the subset, a text or error operand, division by zero
    TooDeep,     // nested beyond maxDepth
    TooMuchWork, // more than maxWork steps over the evaluator's life
    Circular     // a formula depends on its own cell
};

struct FormulaLimits {
    int maxDepth = 256;
    int64_t maxWork = 20'000'000; // characters read plus cells visited
};

// Evaluates formulas of one sheet, remembering every formula cell it computed.
// The sheet must not change while the evaluator lives.
class FormulaEvaluator {
public:
    explicit FormulaEvaluator(const Worksheet& sheet, FormulaLimits limits = {});
    ~FormulaEvaluator();
    FormulaEvaluator(const FormulaEvaluator&) = delete;
    FormulaEvaluator& operator=(const FormulaEvaluator&) = delete;

    // The value of `formula` (without '='); nullopt and failure() otherwise.
    std::optional<double> evaluate(std::string_view formula);
    // The numeric value of a cell: its number, its cached result, or its
    // formula evaluated when it has no cached result. nullopt for a text,
    // boolean or error, or a formula that cannot be computed.
    std::optional<double> cellValue(int row, int col);

    // Why the last call gave nullopt. TooDeep, TooMuchWork and Circular are
    // sticky: every later call fails the same way.
    FormulaFailure failure() const;

    struct State; // the parser's working state, defined with it

private:
    std::unique_ptr<State> state_;
};

// One-shot forms of the above, for a single formula or cell.
std::optional<double> evaluateFormula(const Worksheet& sheet, std::string_view formula);
std::optional<double> numericValue(const Worksheet& sheet, int row, int col);

} // namespace corvalis::xlsx
