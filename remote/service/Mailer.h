// Outgoing mail of the service: verification codes and temporary passwords.
// With a mail command the message goes to that program (arguments: recipient,
// subject, body; it is never run through a shell); otherwise every message is
// one file in "<root>/outbox".
#pragma once

#include <QObject>
#include <QString>

namespace corvalis::service {

class Mailer : public QObject {
    Q_OBJECT
public:
    Mailer(QString root, QString command, QObject* parent = nullptr);
    // Never blocks and never raises: a failure is logged.
    void send(const QString& to, const QString& subject, const QString& body);
    QString outbox() const;

private:
    QString root_;
    QString command_;
    int counter_ = 0;
};

} // namespace corvalis::service
