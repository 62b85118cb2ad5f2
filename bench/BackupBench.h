// What the backup benchmarks share: a deterministic payload, and a service on
// loopback with one confirmed account and its client session, set up the way a
// unit's first day does it, so each benchmark times only what follows.
#pragma once

#include "core/RunContext.h"
#include "remote/client/RemoteSession.h"
#include "remote/service/BackupService.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace corvalis::bench {

// `size` bytes of a fixed pseudo-random sequence (made once per program).
inline const QByteArray& Payload(qint64 size) {
    static const QByteArray data = [size] {
        QByteArray d(size, Qt::Uninitialized);
        quint32 x = 12345;
        for (char& c : d) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        return d;
    }();
    return data;
}

inline service::ServiceConfig LoopbackConfig(const QTemporaryDir& dir) {
    service::ServiceConfig config;
    config.root = dir.filePath("service");
    config.port = 0;
    config.httpPort = 0;
    config.fastHashing = true;
    return config;
}

inline RunContext ClientRun(const QTemporaryDir& dir) {
    RunContext run;
    run.programFolder = dir.filePath("client");
    run.workFolder = run.programFolder;
    run.programTempFolder = run.programFolder + QStringLiteral("/Temp");
    QDir().mkpath(run.programTempFolder);
    return run;
}

inline remote::RemoteHosts LoopbackHosts(const service::BackupService& svc) {
    remote::RemoteHosts hosts;
    hosts.webHost = QStringLiteral("127.0.0.1");
    hosts.webPort = svc.httpPort();
    hosts.servicePort = svc.port();
    return hosts;
}

// The service, a confirmed account "bench@comuna.ro" and its session; the
// payload is written to `upload` ready for "/PUT_FILE".
struct ConfirmedAccount {
    QTemporaryDir dir;
    service::ServiceConfig config = LoopbackConfig(dir);
    service::BackupService svc{config};
    RunContext run;
    std::unique_ptr<remote::RemoteSession> session;
    QString upload;

    explicit ConfirmedAccount(const QByteArray& payload) {
        svc.start();
        run = ClientRun(dir);
        session = std::make_unique<remote::RemoteSession>(run, LoopbackHosts(svc));
        session->setIdentity(QStringLiteral("bench@comuna.ro"), QStringLiteral("P"), {}, {});
        session->exchange({QStringLiteral("/INFO")});
        session->processReply();
        QDir outbox(config.root + QStringLiteral("/outbox"));
        QFile mail(outbox.filePath(outbox.entryList(QDir::Files).value(0)));
        mail.open(QIODevice::ReadOnly);
        const QString code = QString::fromUtf8(mail.readAll()).right(7).trimmed();
        session->exchange({QStringLiteral("/CHECKCOD ") + code, QStringLiteral("/INFO")});
        session->processReply();
        upload = run.programTempFolder + QStringLiteral("/Srv");
        QFile f(upload);
        f.open(QIODevice::WriteOnly);
        f.write(payload);
    }
};

} // namespace corvalis::bench
