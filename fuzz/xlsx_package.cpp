// A whole .xlsx file from outside: opened from memory, every cell read and
// every formula without a cached value evaluated.
#include "fuzz/FuzzSupport.h"
#include "workbooks/xlsx/Workbook.h"
#include "workbooks/xlsx/XlsxError.h"

using namespace corvalis;
using namespace corvalis::xlsx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        Workbook book =
            Workbook::openBuffer(std::string(reinterpret_cast<const char*>(data), size));
        fuzz::walkWorkbook(book);
    } catch (const XlsxError&) {
    }
    return 0;
}
