// The service's HTTP side on a request head from outside.
#include "fuzz/FuzzSupport.h"
#include "remote/service/HttpFront.h"

#include <QDir>
#include <QFile>

using namespace corvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString suggestions =
        QDir(fuzz::scratchFolder()).filePath(QStringLiteral("sugestii.txt"));
    // Built once per process and reused for every input; the callback ignores what it is given.
    static service::HttpFront front(QStringLiteral("127.0.0.1"), suggestions,
                                    [](const QString&) {});
    front.answer(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Removed after each input so a file that one request writes never reaches the next.
    QFile::remove(suggestions);
    return 0;
}
