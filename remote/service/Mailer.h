// Outgoing mail of the service: verification codes and temporary passwords.
// With a mail command every message goes to that program, run as
//   CMD -- RECIPIENT
// (never through a shell) with the whole message, "To:" and "Subject:" headers,
// a blank line and the body, on its standard input: nothing of the message
// shows in the process list, and an address can never pass for an option.
// Otherwise every message is one file in "<root>/outbox".
//
// send() may be called from any thread and never blocks: messages for the
// command wait in a bounded queue and at most two mail programs run at once.
#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

namespace corvalis::service {

class Mailer : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(const QString&)>;
    Mailer(QString root, QString command, int queueLimit = 100, QObject* parent = nullptr);
    // False when the queue is full or the outbox cannot be written (logged).
    bool send(const QString& to, const QString& subject, const QString& body);
    QString outbox() const;
    void setLog(Log log) { log_ = std::move(log); }
    int queued() const;

private:
    struct Message {
        QString to;
        QByteArray text;
    };
    void startNext(); // on the Mailer's thread
    void warn(const QString& line) const;

    QString root_;
    QString command_;
    int queueLimit_;
    Log log_;
    mutable QMutex mutex_;
    QList<Message> queue_;
    int running_ = 0;
    std::atomic<int> counter_{0};
};

} // namespace corvalis::service
