#include "remote/service/HttpFront.h"

#include "core/Clock.h"
#include "core/Error.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace corvalis::service {

namespace {
constexpr qsizetype kMaxHead = 8192;
constexpr qint64 kMaxSuggestionsFile = 64LL * 1024 * 1024;

void answer(QTcpSocket* s, int status, const QByteArray& body) {
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                     "\r\nContent-Type: text/plain; charset=windows-1250\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    s->write(out);
    s->disconnectFromHost();
}
} // namespace

HttpFront::HttpFront(QString addressText, QString suggestionsFile, QObject* parent)
    : QObject(parent), address_(std::move(addressText)), suggestions_(std::move(suggestionsFile)) {}

void HttpFront::listen(const QString& bindAddress, quint16 port) {
    server_ = new QTcpServer(this);
    if (!server_->listen(QHostAddress(bindAddress), port))
        throw Error(QStringLiteral("Nu pot asculta pe portul HTTP %1: %2")
                        .arg(port)
                        .arg(server_->errorString()));
    connect(server_, &QTcpServer::newConnection, this, &HttpFront::onConnection);
}

quint16 HttpFront::port() const {
    return server_ ? server_->serverPort() : 0;
}

void HttpFront::onConnection() {
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        s->setParent(this);
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QTimer::singleShot(10000, s, [s] {
            s->abort();
            s->deleteLater();
        });
        auto* head = new QByteArray;
        connect(s, &QObject::destroyed, s, [head] { delete head; });
        connect(s, &QTcpSocket::readyRead, s, [this, s, head] {
            head->append(s->readAll());
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) {
                if (head->size() > kMaxHead) {
                    s->disconnect(this);
                    answer(s, 400, "EROARE");
                }
                return;
            }
            s->disconnect(this);
            QByteArray request = head->left(end);
            onRequest(s, request);
        });
    }
}

void HttpFront::onRequest(QTcpSocket* s, const QByteArray& head) {
    const QByteArray line =
        head.left(head.indexOf("\r\n") < 0 ? head.size() : head.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts[0] != "GET" || line.size() > kMaxHead) {
        answer(s, 400, "EROARE");
        return;
    }
    const QByteArray target = parts[1];
    const qsizetype q = target.indexOf('?');
    const QByteArray path = q < 0 ? target : target.left(q);
    const QByteArray query = q < 0 ? QByteArray() : target.mid(q + 1);
    if (path == "/demo/BackUpS/adr.txt") {
        answer(s, 200, address_.toLatin1() + "\r\n");
        return;
    }
    if (path == "/sugestii.php") {
        QFile f(suggestions_);
        const QByteArray entry =
            corvalis::now().toString(Qt::ISODate).toLatin1() + '\t' + query + '\n';
        if (query.isEmpty() || !f.open(QIODevice::Append) || f.size() > kMaxSuggestionsFile ||
            f.write(entry) != entry.size() || !f.flush()) {
            answer(s, 200, "EROARE");
            return;
        }
        answer(s, 200, "SUCCES");
        return;
    }
    answer(s, 404, "");
}

} // namespace corvalis::service
