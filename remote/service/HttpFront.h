// The service's small HTTP side: GET "/demo/BackUpS/adr.txt" answers the
// address of the backup service, GET "/sugestii.php?..." stores the query as
// one record of "<root>/sugestii.txt" (one line whatever the query holds:
// control bytes are stored percent-encoded) and answers "SUCCES". Requests are
// bounded (8 KiB of head, 10 s per connection, 64 connections at once); one
// request per connection. When every slot is taken, the oldest connection that
// has not sent a whole request is dropped to make room, so idle connections
// cannot hold the front shut. Each request leaves one log line (the path,
// never the query, which carries the sender's text); refusals go to the
// refusal log, which summarises them per address.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace corvalis::service {

class HttpFront : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(const QString&)>;
    using RefusalLog = std::function<void(const QString& address, const QString& line)>;
    HttpFront(QString addressText, QString suggestionsFile, Log log, QObject* parent = nullptr);
    // Raises corvalis::Error when it cannot listen.
    void listen(const QString& bindAddress, quint16 port);
    quint16 port() const;
    // Where refusals go; the plain log when not set.
    void setRefusalLog(RefusalLog refuse) { refuse_ = std::move(refuse); }

    struct Answer {
        int status = 400;
        QByteArray body;
        QByteArray path; // for the log; empty when the request line is not valid
    };
    // The answer to one request head (request line and headers, without the
    // blank line), storing a suggestion when it is one. No socket involved.
    Answer answer(const QByteArray& head) const;

private:
    void onConnection();
    void refuse(const QString& address, const QString& line);

    QString address_;
    QString suggestions_;
    Log log_;
    RefusalLog refuse_;
    QTcpServer* server_ = nullptr;
    // Open connections, oldest first; the property "answered" marks those
    // that sent a whole request.
    QList<QTcpSocket*> open_;
};

} // namespace corvalis::service
