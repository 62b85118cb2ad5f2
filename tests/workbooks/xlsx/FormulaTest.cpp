#include "workbooks/xlsx/Formula.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace corvalis::xlsx;

TEST(Formula, EvaluatesTheSubset) {
    Worksheet ws("14");
    ws.setNumber(1, 4, "1.25");
    ws.setNumber(1, 5, "2");
    ws.setString(1, 6, "text");
    ws.setFormula(1, 7, "D1*2", ""); // no cached value: computed on demand
    ws.cellAt(1, 8).type = CellType::Error;
    ws.cellAt(1, 8).value = "#DIV/0!";
    const struct {
        const char* formula;
        std::optional<double> value;
    } cases[] = {
        {"SUM(D1:E1)", 3.25},    {"SUM(D1:F1)", 3.25}, // texts in a range count as nothing
        {"SUM(D1,E1;2)", 5.25},  {"D1+E1*2-(1+1)/4", 4.75},
        {"-D1", -1.25},          {"SUM(D1:I1048576)", std::nullopt}, // reaches the error cell
        {"SUM(D1:G1)", 5.75},                                        // G1 computed from its formula
        {"D1+F1", std::nullopt},                                     // a text in arithmetic
        {"D1/0", std::nullopt},  {"AVERAGE(D1:E1)", std::nullopt},
        {"D1:E1", std::nullopt}, {"SUM(A5:C9)", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(evaluateFormula(ws, c.formula), c.value);
    }
}

TEST(Formula, SelfReferenceIsRefused) {
    Worksheet ws("14");
    ws.setFormula(1, 1, "B1+1", "");
    ws.setFormula(1, 2, "A1+1", "");
    EXPECT_FALSE(numericValue(ws, 1, 1));
}

namespace {
std::string repeated(std::string_view part, int times) {
    std::string out;
    out.reserve(part.size() * size_t(times));
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}
} // namespace

TEST(Formula, HostileFormulasEndInTheirFailure) {
    const int depth = 100000;
    Worksheet deep("14");
    deep.setNumber(1, 1, "1");
    // A chain of references 100,000 cells long, each cell one above the next.
    for (int row = 2; row <= depth; ++row)
        deep.setFormula(row, 1, "A" + std::to_string(row - 1) + "+1", "");
    const struct {
        const char* name;
        std::string formula;
        FormulaFailure failure;
    } cases[] = {
        {"parentheses", repeated("(", depth) + "1" + repeated(")", depth), FormulaFailure::TooDeep},
        {"unclosed", repeated("(", depth), FormulaFailure::TooDeep},
        {"signs", repeated("-", depth) + "1", FormulaFailure::TooDeep},
        {"SUM in SUM", repeated("SUM(", depth) + "1" + repeated(")", depth),
         FormulaFailure::TooDeep},
        {"reference chain", "A" + std::to_string(depth), FormulaFailure::TooDeep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormulaEvaluator e(deep);
        EXPECT_EQ(e.evaluate(c.formula), std::nullopt);
        EXPECT_EQ(e.failure(), c.failure);
        // The failure sticks: nothing more is computed with this evaluator.
        EXPECT_EQ(e.evaluate("1+1"), std::nullopt);
        EXPECT_EQ(e.failure(), c.failure);
    }
    // Inside the limits the same shapes compute.
    FormulaEvaluator e(deep);
    EXPECT_EQ(e.evaluate(repeated("(", 100) + "1" + repeated(")", 100)), 1.0);
    EXPECT_EQ(e.evaluate("A100"), 100.0);
    EXPECT_EQ(e.failure(), FormulaFailure::None);
}

TEST(Formula, EachCellIsComputedOnce) {
    // Column A: each cell refers to the one below it twice, 60 levels deep;
    // computed naively that is 2^60 evaluations, remembered it is 60.
    Worksheet ws("14");
    const int levels = 60;
    ws.setNumber(levels + 1, 1, "1");
    for (int row = levels; row >= 1; --row) {
        const std::string below = "A" + std::to_string(row + 1);
        ws.setFormula(row, 1, below + "+" + below, "");
    }
    EXPECT_EQ(numericValue(ws, 1, 1), std::ldexp(1.0, levels));

    // A whole sheet of cells that each sum the full block above them: every
    // sum is cheap alone, together they pass the work limit.
    Worksheet wide("14");
    for (int col = 1; col <= 50; ++col)
        wide.setNumber(1, col, "1");
    for (int row = 2; row <= 400; ++row)
        for (int col = 1; col <= 50; ++col)
            wide.setFormula(row, col, "SUM(A1:AX" + std::to_string(row - 1) + ")", "");
    FormulaEvaluator e(wide, {256, 1'000'000});
    EXPECT_EQ(e.cellValue(400, 1), std::nullopt);
    EXPECT_EQ(e.failure(), FormulaFailure::TooMuchWork);
}

TEST(Formula, CircularReferencesAreNamed) {
    Worksheet ws("14");
    ws.setFormula(1, 1, "B1+1", "");
    ws.setFormula(1, 2, "SUM(A1:A1)", "");
    ws.setFormula(2, 1, "A2*2", "");
    for (const auto& [row, col] : {std::pair{1, 1}, {1, 2}, {2, 1}}) {
        FormulaEvaluator e(ws);
        EXPECT_EQ(e.cellValue(row, col), std::nullopt);
        EXPECT_EQ(e.failure(), FormulaFailure::Circular);
    }
}
