// A settings file from outside: read through the section and key lookups the
// program uses, and now and then one key written back (atomically) and read again.
#include "core/Error.h"
#include "core/IniFile.h"
#include "fuzz/FuzzSupport.h"

#include <cstdlib>

using namespace corvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::writeScratch(QStringLiteral("Setari.ini"), data, size);
    const QString sections[] = {QStringLiteral("Setari"), QStringLiteral("A"), QString()};
    const QString keys[] = {QStringLiteral("Judet"), QStringLiteral("B"), QString()};
    for (const QString& s : sections)
        for (const QString& k : keys)
            IniFile::read(path, s, k);
    // Writing goes through a synced temporary file, slow beside a read: one
    // input in sixteen rewrites the file it was given.
    if (data == nullptr || size == 0 || data[0] % 16 != 0)
        return 0;
    try {
        IniFile::write(path, QStringLiteral("Setari"), QStringLiteral("Cheie"),
                       QStringLiteral("valoare"));
        if (IniFile::read(path, QStringLiteral("Setari"), QStringLiteral("Cheie")) !=
            QStringLiteral("valoare"))
            std::abort();
    } catch (const Error&) {
    }
    return 0;
}
