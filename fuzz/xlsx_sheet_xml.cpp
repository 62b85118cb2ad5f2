// One worksheet part from outside, parsed straight (no zip), then every
// cell read and every formula evaluated.
#include "workbooks/xlsx/Formula.h"
#include "workbooks/xlsx/Worksheet.h"
#include "workbooks/xlsx/XlsxError.h"

using namespace corvalis::xlsx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> shared = {"14", "Drum", "", "II"};
    try {
        Worksheet ws("14");
        ws.load(std::string(reinterpret_cast<const char*>(data), size), shared);
        FormulaEvaluator formulas(ws, {256, 200000});
        for (const Row& row : ws.rows())
            for (const Cell& c : row.cells) {
                ws.text(row.number, c.col);
                if (!c.formula.empty())
                    formulas.cellValue(row.number, c.col);
            }
    } catch (const XlsxError&) {
    }
    return 0;
}
