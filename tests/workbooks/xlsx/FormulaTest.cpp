#include "workbooks/xlsx/Formula.h"

#include <gtest/gtest.h>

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
