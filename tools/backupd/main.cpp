// corvalis-backupd: the remote backup service.
//   corvalis-backupd --root DIR --port N [--bind 127.0.0.1] [--http-port N] [--mail-command CMD]
//                    [--login-timeout MS] [--max-login-packet BYTES] [--max-per-address N]
//                    [--max-clients N] [--max-upload-bytes BYTES]
// Connections and refusals are reported one line each on stderr.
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
                 "[--http-port N] [--mail-command CMD] [--public-address A] "
                 "[--login-timeout MS] [--max-login-packet BYTES] [--max-per-address N] "
                 "[--max-clients N] [--max-upload-bytes BYTES]\n",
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

// A whole number within [low, high].
template <class T> bool numberValue(const QString& text, qint64 low, qint64 high, T& out) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < low || v > high)
        return false;
    out = T(v);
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
    const ServiceConfig defaults;
    const struct {
        const char* name;
        const char* help;
    } limits[] = {
        {"login-timeout", "ms a connection may take to identify"},
        {"max-login-packet", "largest packet before identification, bytes"},
        {"max-per-address", "connections one address may hold"},
        {"max-clients", "connections at once"},
        {"max-upload-bytes", "command bytes being received by all connections together"},
    };
    for (const auto& l : limits)
        p.addOption(
            {QString::fromLatin1(l.name), QString::fromLatin1(l.help), QStringLiteral("N")});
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
    auto limit = [&](const char* name, qint64 low, qint64 high, auto& out) {
        const QString option = QString::fromLatin1(name);
        return !p.isSet(option) || numberValue(p.value(option), low, high, out);
    };
    if (!limit("login-timeout", 100, 3600000, config.loginTimeoutMs) ||
        !limit("max-login-packet", 64, 65536, config.maxPacketBeforeLogin) ||
        !limit("max-per-address", 1, 100000, config.maxConnectionsPerAddress) ||
        !limit("max-clients", 1, 100000, config.maxClients) ||
        !limit("max-upload-bytes", 1, qint64(1) << 50, config.maxUploadBytesInFlight))
        return usage(QStringLiteral("bad limit; defaults: --login-timeout %1 --max-login-packet %2 "
                                    "--max-per-address %3 --max-clients %4 --max-upload-bytes %5")
                         .arg(defaults.loginTimeoutMs)
                         .arg(defaults.maxPacketBeforeLogin)
                         .arg(defaults.maxConnectionsPerAddress)
                         .arg(defaults.maxClients)
                         .arg(defaults.maxUploadBytesInFlight));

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
