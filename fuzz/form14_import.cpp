// The Form 14 import walk over a sheet from outside: the fuzzed bytes are the
// sheet part of an otherwise valid package, read as a report for 2026.
#include "core/Error.h"
#include "core/Progress.h"
#include "fuzz/FuzzSupport.h"
#include "workbooks/form14/Form14.h"

using namespace corvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    const std::string package = fuzz::packageWith(fuzz::Part::Sheet, xml);
    const QString path =
        fuzz::writeScratch(QStringLiteral("raport.xlsx"),
                           reinterpret_cast<const uint8_t*>(package.data()), package.size());
    NullProgress progress;
    try {
        form14::ReadForm14(path, 2026, progress);
    } catch (const Error&) {
    }
    return 0;
}
