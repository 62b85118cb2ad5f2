// A .crv backup archive from outside: listed, then unpacked into a scratch
// folder (all or nothing), which is emptied again for the next input.
#include "backups/archive/Archive.h"
#include "core/Error.h"
#include "core/Progress.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>

using namespace corvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString archive = fuzz::writeScratch(QStringLiteral("in.crv"), data, size);
    const QString target = QDir(fuzz::scratchFolder()).filePath(QStringLiteral("unpacked"));
    NullProgress progress;
    try {
        ListArchive(archive);
    } catch (const Error&) {
    }
    try {
        UnpackArchive(archive, target, progress);
    } catch (const Error&) {
    }
    QDir(target).removeRecursively();
    return 0;
}
