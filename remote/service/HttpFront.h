// The service's small HTTP side: GET "/demo/BackUpS/adr.txt" answers the
// address of the backup service, GET "/sugestii.php?..." stores the query as
// one line of "<root>/sugestii.txt" and answers "SUCCES". Requests are bounded
// (8 KiB of head, 10 s per connection, 64 connections at once); one request
// per connection. Each request and each refusal leaves one log line (the
// path, never the query, which carries the sender's text).
#pragma once

#include <QByteArray>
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
    HttpFront(QString addressText, QString suggestionsFile, Log log, QObject* parent = nullptr);
    // Raises corvalis::Error when it cannot listen.
    void listen(const QString& bindAddress, quint16 port);
    quint16 port() const;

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

    QString address_;
    QString suggestions_;
    Log log_;
    QTcpServer* server_ = nullptr;
    int open_ = 0;
};

} // namespace corvalis::service
