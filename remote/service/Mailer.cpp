#include "remote/service/Mailer.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "core/SafeWrite.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QTimer>

namespace corvalis::service {

Mailer::Mailer(QString root, QString command, QObject* parent)
    : QObject(parent), root_(std::move(root)), command_(std::move(command)) {}

QString Mailer::outbox() const {
    return QDir(root_).filePath(QStringLiteral("outbox"));
}

void Mailer::send(const QString& to, const QString& subject, const QString& body) {
    if (!command_.isEmpty()) {
        auto* p = new QProcess(this);
        p->setProgram(command_);
        p->setArguments({to, subject, body});
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        connect(p, &QProcess::finished, p, &QObject::deleteLater);
        connect(p, &QProcess::errorOccurred, p, [p](QProcess::ProcessError e) {
            qWarning() << "mail command failed:" << e;
            if (e == QProcess::FailedToStart)
                p->deleteLater();
        });
        // A mail program that hangs must not pile up.
        QTimer::singleShot(30000, p, [p] { p->kill(); });
        p->start();
        return;
    }
    QDir().mkpath(outbox());
    const QString name = QStringLiteral("%1-%2.txt")
                             .arg(corvalis::now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
                             .arg(++counter_, 4, 10, QLatin1Char('0'));
    const QString file = QDir(outbox()).filePath(name);
    const QByteArray text =
        QStringLiteral("To: %1\nSubject: %2\n\n%3\n").arg(to, subject, body).toUtf8();
    try {
        WriteFileSafely(file, text);
    } catch (const Error&) {
        qWarning() << "cannot write mail to" << file;
    }
}

} // namespace corvalis::service
