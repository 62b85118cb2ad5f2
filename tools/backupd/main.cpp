// corvalis-backupd: the remote backup service.
//   corvalis-backupd --root DIR --port N [--bind 127.0.0.1] [--http-port N] [--mail-command CMD]
//                    [--login-timeout MS] [--max-login-packet BYTES] [--max-per-address N]
//                    [--max-clients N] [--max-upload-bytes BYTES]
//                    [--tls-cert PEM --tls-key PEM [--plain-port N]] [more limits, see --help]
// Connections are reported one line each on stderr, refusals summarised per address.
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
// Prints why on stderr with the usage summary and returns 2, the exit status for usage errors.
int usage(const QString& why) {
    std::fprintf(stderr,
                 "%s\nusage: corvalis-backupd --root DIR --port N [--bind 127.0.0.1] "
                 "[--http-port N] [--mail-command CMD] [--public-address A] "
                 "[--login-timeout MS] [--max-login-packet BYTES] [--max-per-address N] "
                 "[--max-clients N] [--max-upload-bytes BYTES] [--tls-cert PEM --tls-key PEM] "
                 "[--plain-port N] (see --help for every limit)\n",
                 qPrintable(why));
    return 2;
}

// Accepts only a whole number from 0 to 65535. On failure it returns false and leaves out as it
// was.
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
    p.addOption(
        {QStringLiteral("tls-cert"),
         QStringLiteral("certificate (PEM) of the stream port; with --tls-key it serves TLS"),
         QStringLiteral("FILE")});
    p.addOption({QStringLiteral("tls-key"), QStringLiteral("private key (PEM) of the certificate"),
                 QStringLiteral("FILE")});
    p.addOption({QStringLiteral("plain-port"),
                 QStringLiteral("with TLS, also serve the plain protocol on this port (older "
                                "clients); default: nowhere"),
                 QStringLiteral("N")});
    // Used only to print the defaults in the error message for a bad limit.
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
        {"max-unproven-command", "largest command before the password is proven, bytes"},
        {"upload-floor", "slowest upload kept, bytes a second over each --upload-floor-window"},
        {"upload-floor-window", "ms over which an upload must move --upload-floor bytes a second"},
        {"max-command-lines", "lines of work one command file may do"},
        {"code-attempts", "confirmation code tries per account in an hour"},
        {"mails-per-account", "mails to one account in an hour"},
        {"mails-per-address", "mails asked from one client address in an hour"},
        {"mail-queue", "mails waiting for the mail command"},
        {"backoff-first", "ms of the first delay after a wrong password"},
        {"backoff-cap", "ms of the longest delay after wrong passwords"},
        {"workers", "hashing and command threads; 0 = one less than the cores"},
        {"max-queued-checks", "password checks that may wait for the workers"},
        {"refusal-log-interval", "ms over which refusals are summarised per address"},
    };
    // Every limit is registered as an option that takes a value, so each can be given as --name N.
    for (const auto& l : limits)
        p.addOption(
            {QString::fromLatin1(l.name), QString::fromLatin1(l.help), QStringLiteral("N")});
    // parse() reports errors instead of exiting, so they leave through usage() with status 2.
    if (!p.parse(app.arguments()))
        return usage(p.errorText());
    // showHelp and showVersion print and end the process themselves, so nothing after them runs.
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
    // An empty --http-port leaves the configured default. Any other value must be a valid port.
    if (!p.value(QStringLiteral("http-port")).isEmpty() &&
        !portValue(p.value(QStringLiteral("http-port")), config.httpPort))
        return usage(QStringLiteral("bad --http-port"));
    config.mailCommand = p.value(QStringLiteral("mail-command"));
    config.publicAddress = p.value(QStringLiteral("public-address"));
    config.tlsCertificate = p.value(QStringLiteral("tls-cert"));
    config.tlsKey = p.value(QStringLiteral("tls-key"));
    // Exactly one of the two given is a usage error. Both empty means the stream port stays plain.
    if (config.tlsCertificate.isEmpty() != config.tlsKey.isEmpty())
        return usage(QStringLiteral("--tls-cert and --tls-key go together"));
    // A plain port is only meaningful next to a TLS stream port, so it is refused unless both PEM
    // files are given.
    if (!p.value(QStringLiteral("plain-port")).isEmpty()) {
        if (config.tlsCertificate.isEmpty())
            return usage(QStringLiteral("--plain-port needs --tls-cert and --tls-key (without "
                                        "them the stream port is plain)"));
        if (!portValue(p.value(QStringLiteral("plain-port")), config.plainPort))
            return usage(QStringLiteral("bad --plain-port"));
    }
    // A generic lambda: the type of each config field chooses numberValue's T. An empty or missing
    // value succeeds and keeps the field's default.
    auto limit = [&](const char* name, qint64 low, qint64 high, auto& out) {
        const QString option = QString::fromLatin1(name);
        return p.value(option).isEmpty() || numberValue(p.value(option), low, high, out);
    };
    // The || chain stops at the first bad limit, so fields after it are never parsed. The message
    // lists the defaults of only the first five limits.
    if (!limit("login-timeout", 100, 3600000, config.loginTimeoutMs) ||
        !limit("max-login-packet", 64, 65536, config.maxPacketBeforeLogin) ||
        !limit("max-per-address", 1, 100000, config.maxConnectionsPerAddress) ||
        !limit("max-clients", 1, 100000, config.maxClients) ||
        !limit("max-upload-bytes", 1, qint64(1) << 50, config.maxUploadBytesInFlight) ||
        !limit("max-unproven-command", 64, 64 * 1024 * 1024, config.maxUnprovenCommandBytes) ||
        !limit("upload-floor", 0, 1 << 30, config.uploadFloorBytesPerSecond) ||
        !limit("upload-floor-window", 1000, 3600000, config.uploadFloorWindowMs) ||
        !limit("max-command-lines", 1, 1000, config.maxWorkLinesPerCommand) ||
        !limit("code-attempts", 1, 1000, config.codeAttemptsPerHour) ||
        !limit("mails-per-account", 0, 10000, config.mailsPerAccountPerHour) ||
        !limit("mails-per-address", 0, 100000, config.mailsPerAddressPerHour) ||
        !limit("mail-queue", 1, 100000, config.mailQueueLimit) ||
        !limit("backoff-first", 0, 3600000, config.backoffFirstMs) ||
        !limit("backoff-cap", 0, 86400000, config.backoffCapMs) ||
        !limit("workers", 0, 256, config.workerThreads) ||
        !limit("max-queued-checks", 1, 100000, config.maxQueuedChecks) ||
        !limit("refusal-log-interval", 100, 86400000, config.refusalLogIntervalMs))
        return usage(QStringLiteral("bad limit; defaults: --login-timeout %1 --max-login-packet %2 "
                                    "--max-per-address %3 --max-clients %4 --max-upload-bytes %5")
                         .arg(defaults.loginTimeoutMs)
                         .arg(defaults.maxPacketBeforeLogin)
                         .arg(defaults.maxConnectionsPerAddress)
                         .arg(defaults.maxClients)
                         .arg(defaults.maxUploadBytesInFlight));

    // A failure to start is reported through corvalis::Error and gives exit status 1.
    BackupService service(config);
    try {
        service.start();
    } catch (const corvalis::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    // The ports printed are those the service reports after start, not the values passed in.
    std::printf("corvalis-backupd: listening on %s port %u", qPrintable(config.bindAddress),
                unsigned(service.port()));
    if (service.httpPort() != 0)
        std::printf(", http port %u", unsigned(service.httpPort()));
    if (service.servesTls())
        std::printf(", TLS");
    if (service.plainPort() != 0)
        std::printf(", plain port %u", unsigned(service.plainPort()));
    std::printf("\n");
    // Flushed because stdout is buffered when redirected, so a reader of the pipe sees this line
    // before the event loop starts.
    std::fflush(stdout);
    // The event loop's result becomes the exit status.
    return app.exec();
}
