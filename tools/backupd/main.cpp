// corvalis-backupd: the remote backup service.
//   corvalis-backupd --root DIR --port N [--bind 127.0.0.1] [--http-port N] [--mail-command CMD]
// Exit status: 1 when it cannot start (message on stderr), 2 on a usage error.
// An empty value of an optional option means the option is not given, so that a
// service manager can pass every setting from a file where some are left empty.
#include "core/Error.h"
#include "core/RunContext.h"
#include "remote/service/BackupService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

using corvalis::service::BackupService;
using corvalis::service::ServiceConfig;

namespace {
int usage(const QString& why) {
    std::fprintf(stderr,
                 "%s\nusage: corvalis-backupd --root DIR --port N [--bind 127.0.0.1] "
                 "[--http-port N] [--mail-command CMD] [--public-address A]\n",
                 qPrintable(why));
    return 2;
}

bool portValue(const QString& text, int& out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0 || v > 65535)
        return false;
    out = v;
    return true;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(corvalis::kProgramVersionText);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("The Corvalis remote backup service."));
    p.addHelpOption();
    p.addVersionOption();
    p.addOption({QStringLiteral("root"), QStringLiteral("data folder"), QStringLiteral("DIR")});
    p.addOption({QStringLiteral("port"), QStringLiteral("stream port"), QStringLiteral("N")});
    p.addOption({QStringLiteral("bind"), QStringLiteral("listen address"), QStringLiteral("ADDR"),
                 QStringLiteral("127.0.0.1")});
    p.addOption({QStringLiteral("http-port"), QStringLiteral("HTTP port"), QStringLiteral("N")});
    p.addOption(
        {QStringLiteral("mail-command"), QStringLiteral("mail program"), QStringLiteral("CMD")});
    p.addOption({QStringLiteral("public-address"),
                 QStringLiteral("address published in the address file"), QStringLiteral("A")});
    if (!p.parse(app.arguments()))
        return usage(p.errorText());
    if (p.isSet(QStringLiteral("help")))
        p.showHelp(0);
    if (p.isSet(QStringLiteral("version")))
        p.showVersion();
    if (!p.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument: ") + p.positionalArguments().first());
    if (!p.isSet(QStringLiteral("root")) || !p.isSet(QStringLiteral("port")))
        return usage(QStringLiteral("--root and --port are required"));

    ServiceConfig config;
    config.root = p.value(QStringLiteral("root"));
    int port = 0;
    if (!portValue(p.value(QStringLiteral("port")), port))
        return usage(QStringLiteral("bad --port"));
    config.port = quint16(port);
    if (!p.value(QStringLiteral("bind")).isEmpty())
        config.bindAddress = p.value(QStringLiteral("bind"));
    if (!p.value(QStringLiteral("http-port")).isEmpty() &&
        !portValue(p.value(QStringLiteral("http-port")), config.httpPort))
        return usage(QStringLiteral("bad --http-port"));
    config.mailCommand = p.value(QStringLiteral("mail-command"));
    config.publicAddress = p.value(QStringLiteral("public-address"));

    BackupService service(config);
    try {
        service.start();
    } catch (const corvalis::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("corvalis-backupd: listening on %s port %u", qPrintable(config.bindAddress),
                unsigned(service.port()));
    if (service.httpPort() != 0)
        std::printf(", http port %u", unsigned(service.httpPort()));
    std::printf("\n");
    std::fflush(stdout);
    return app.exec();
}
