// A command or reply file from outside: its text part read, every line split
// into key and value, and its attachments cut into a scratch folder under
// their safe names.
#include "core/Error.h"
#include "fuzz/FuzzSupport.h"
#include "remote/wire/CommandFile.h"

#include <QDir>

using namespace corvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::writeScratch(QStringLiteral("in.cmd"), data, size);
    const QString folder = QDir(fuzz::scratchFolder()).filePath(QStringLiteral("attachments"));
    QDir().mkpath(folder);
    try {
        const wire::CommandFileText text = wire::readCommandFileText(path);
        for (const QString& line : text.lines)
            wire::splitLine(line);
        wire::extractAttachments(path, text, folder);
    } catch (const Error&) {
    }
    // Nothing may land outside the folder; what landed inside goes.
    QDir(folder).removeRecursively();
    return 0;
}
