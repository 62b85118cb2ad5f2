// A tiny HTTP server on 127.0.0.1 for tests: answers every GET with a fixed
// body, keeps the request lines, and lets the test look at the client while a
// request is being answered. Runs on the event loop the client already turns
// while it waits; header only (the test links Qt Network).
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace corvalis::test {

class LocalHttpServer : public QObject {
public:
    explicit LocalHttpServer(QByteArray body = "SUCCES") : body_(std::move(body)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

    QStringList requests; // "GET /path?query HTTP/1.1"
    // Called with the request line before the answer goes out.
    std::function<void(const QString&)> onRequest;

private:
    void read(QTcpSocket* socket) {
        QByteArray& got = pending_[socket];
        got += socket->readAll();
        if (!got.contains("\r\n\r\n"))
            return;
        const QString line = QString::fromLatin1(got.left(got.indexOf("\r\n")));
        pending_.remove(socket);
        requests << line;
        if (onRequest)
            onRequest(line);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QByteArray body_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

} // namespace corvalis::test
