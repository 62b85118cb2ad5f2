/*
 * Delivers outgoing messages either as files in the outbox or through a mail command. send()
 * builds the text; without a command it writes the file at once. With a command it appends the
 * message to a mutex-guarded queue and posts startNext() to the Mailer's thread. startNext() takes
 * one message while fewer than two programs run, pipes the text to a new QProcess, and posts
 * itself again when that process ends, so the queue drains two at a time.
 */
#include "remote/service/Mailer.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "core/SafeWrite.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTimer>
#include <memory>

namespace corvalis::service {

namespace {
constexpr int kMaxRunning = 2;
// After this the program is killed, and its end then frees the slot through the finished handler.
constexpr int kMailTimeoutMs = 30000;
} // namespace

Mailer::Mailer(QString root, QString command, int queueLimit, QObject* parent)
    : QObject(parent), root_(std::move(root)), command_(std::move(command)),
      queueLimit_(queueLimit) {}

QString Mailer::outbox() const {
    return QDir(root_).filePath(QStringLiteral("outbox"));
}

int Mailer::queued() const {
    QMutexLocker lock(&mutex_);
    return int(queue_.size());
}

void Mailer::warn(const QString& line) const {
    if (log_)
        log_(line);
}

bool Mailer::send(const QString& to, const QString& subject, const QString& body) {
    const QByteArray text =
        QStringLiteral("To: %1\nSubject: %2\n\n%3\n").arg(to, subject, body).toUtf8();
    if (command_.isEmpty()) {
        QDir().mkpath(outbox());
        // The atomic counter keeps names distinct for messages written within the same
        // millisecond, for example counter 7 as "0007". Past 9999 the field simply grows wider.
        const QString name =
            QStringLiteral("%1-%2.txt")
                .arg(corvalis::now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
                .arg(++counter_, 4, 10, QLatin1Char('0'));
        const QString file = QDir(outbox()).filePath(name);
        try {
            WriteFileSafely(file, text);
            return true;
        } catch (const Error&) {
            warn(QStringLiteral("mail: cannot write %1").arg(file));
            return false;
        }
    }
    {
        QMutexLocker lock(&mutex_);
        if (queue_.size() >= queueLimit_) {
            // The lock is released before logging so the log callback never runs under the mutex.
            lock.unlock();
            warn(QStringLiteral("mail: %1 messages wait already; one more was dropped")
                     .arg(queueLimit_));
            return false;
        }
        queue_.append({to, text});
    }
    // The queued call runs startNext on the Mailer's own thread, so send() returns without
    // starting a process from the caller's thread.
    QMetaObject::invokeMethod(this, &Mailer::startNext, Qt::QueuedConnection);
    return true;
}

void Mailer::startNext() {
    Message m;
    {
        QMutexLocker lock(&mutex_);
        // A message left in the queue here is picked up by the startNext that the end of a running
        // program posts.
        if (running_ >= kMaxRunning || queue_.isEmpty())
            return;
        m = queue_.takeFirst();
        ++running_;
    }
    auto* p = new QProcess(this);
    p->setProgram(command_);
    p->setArguments({QStringLiteral("--"), m.to});
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    // end can be reached from both finished and errorOccurred; the shared flag makes running_ drop
    // only once per process.
    auto ended = std::make_shared<bool>(false);
    auto end = [this, p, ended] {
        if (*ended)
            return;
        *ended = true;
        {
            QMutexLocker lock(&mutex_);
            --running_;
        }
        p->deleteLater();
        QMetaObject::invokeMethod(this, &Mailer::startNext, Qt::QueuedConnection);
    };
    // The text is written only after the program has started, and closing the write channel gives
    // it end of input.
    connect(p, &QProcess::started, p, [p, text = m.text] {
        p->write(text);
        p->closeWriteChannel();
    });
    connect(p, &QProcess::finished, p, [this, end](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            warn(QStringLiteral("mail: the mail command ended with %1").arg(code));
        end();
    });
    connect(p, &QProcess::errorOccurred, p, [this, end](QProcess::ProcessError e) {
        // Only FailedToStart ends the process here; other errors are left to the finished handler.
        if (e == QProcess::FailedToStart) {
            warn(QStringLiteral("mail: the mail command cannot be started"));
            end();
        }
    });
    // A mail program that hangs must not hold its place.
    QTimer::singleShot(kMailTimeoutMs, p, [p] { p->kill(); });
    p->start();
}

} // namespace corvalis::service
