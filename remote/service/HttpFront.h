// The service's small HTTP side: GET "/demo/BackUpS/adr.txt" answers the
// address of the backup service, GET "/sugestii.php?..." stores the query as
// one line of "<root>/sugestii.txt" and answers "SUCCES". Requests are bounded
// (8 KiB of head, 10 s per connection); one request per connection.
#pragma once

#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace corvalis::service {

class HttpFront : public QObject {
    Q_OBJECT
public:
    HttpFront(QString addressText, QString suggestionsFile, QObject* parent = nullptr);
    // Raises corvalis::Error when it cannot listen.
    void listen(const QString& bindAddress, quint16 port);
    quint16 port() const;

private:
    void onConnection();
    void onRequest(QTcpSocket* s, const QByteArray& head);

    QString address_;
    QString suggestions_;
    QTcpServer* server_ = nullptr;
};

} // namespace corvalis::service
