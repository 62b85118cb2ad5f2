// The service's command processor on a command file from outside, for an
// identity the first byte picks, in a fresh service folder each time.
#include "fuzz/FuzzSupport.h"
#include "remote/service/AccountStore.h"
#include "remote/service/CommandProcessor.h"
#include "remote/service/Mailer.h"
#include "remote/service/ServiceConfig.h"

#include <QDir>

using namespace corvalis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const QString root = QDir(fuzz::scratchFolder()).filePath(QStringLiteral("service"));
    QDir(root).removeRecursively();
    const QString scratch = QDir(root).filePath(QStringLiteral("tmp/s1"));
    QDir().mkpath(scratch);
    service::ServiceConfig config;
    config.root = root;
    config.fastHashing = true;
    config.maxCopiesPerAccount = 3;
    service::Mailer mailer(root, {});
    service::AccountStore store(root, true);
    service::CommandProcessor processor(store, mailer, config);
    const service::Identity people[] = {{QStringLiteral("x@y.ro"), QStringLiteral("PAROLA")},
                                        {QStringLiteral("a@b.ro"), QStringLiteral("A")}};
    const QString file = fuzz::writeScratch(QStringLiteral("command.cmd"), data + 1, size - 1);
    // Twice, so the second command meets the account the first one made.
    for (int i = 0; i < 2; ++i)
        processor.process(people[data[0] % 2], file, scratch);
    return 0;
}
