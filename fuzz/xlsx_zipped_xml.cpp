// Fuzzed XML placed inside a valid package: the first byte picks the part it
// stands for (content types, workbook, its relationships, the sheet, shared
// strings, styles), the rest is that part. The zip is built with correct CRCs
// and sizes, so every input reaches the XML readers behind the zip layer.
#include "fuzz/FuzzSupport.h"
#include "workbooks/xlsx/Workbook.h"
#include "workbooks/xlsx/XlsxError.h"

using namespace corvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const auto part = fuzz::Part(data[0] % int(fuzz::Part::Count));
    const std::string xml(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        xlsx::Workbook book = xlsx::Workbook::openBuffer(fuzz::packageWith(part, xml));
        fuzz::walkWorkbook(book);
    } catch (const xlsx::XlsxError&) {
    }
    return 0;
}
