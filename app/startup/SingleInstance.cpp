/*
 * Keeps one running program per user and display through a QLocalServer name. A new start first
 * calls askRunningToRaise, which connects as a client and sends "raise\n". When nobody answers,
 * the stale name is removed and the caller goes on to listen(). The listening instance accepts
 * clients in onConnection and emits raiseRequested when a client's data contains "raise".
 */
#include "app/startup/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

#include <unistd.h>

namespace corvalis {

namespace {
const QByteArray kRaise = "raise\n";
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& user, const QString& display) {
    // For example, user "ana.m" and display ":0" give "corvalis-ana.m-:0", which becomes
    // "corvalis-ana_m-_0".
    QString raw = QStringLiteral("corvalis-") + user + u'-' + display;
    static const QRegularExpression bad(QStringLiteral("[^A-Za-z0-9_-]"));
    raw.replace(bad, QStringLiteral("_"));
    return raw;
}

QString SingleInstance::serverNameFromSystem() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    // The numeric user id is the last fallback, so the name never lacks a user part.
    if (user.isEmpty())
        user = QString::number(getuid());
    // Wayland is preferred. When both are empty the name ends in "-", as in "corvalis-ana-".
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    return serverName(user, display);
}

bool SingleInstance::askRunningToRaise(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) {
        // Nothing listens: a program that ended without closing its socket.
        QLocalServer::removeServer(name_);
        return false;
    }
    socket.write(kRaise);
    // The write is awaited so the message leaves before the disconnect; its result is not checked.
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    // The server is created once, so a second call to listen() reuses it and its connection.
    if (!server_) {
        server_ = new QLocalServer(this);
        // Only the same user may connect to the socket.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    }
    if (server_->listen(name_))
        return true;
    // A leftover socket file that nobody answers on: take the name over.
    QLocalServer::removeServer(name_);
    return server_->listen(name_);
}

void SingleInstance::onConnection() {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        // Each client deletes itself when it disconnects.
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        auto check = [this, client] {
            // readAll consumes the bytes, so each readyRead checks only what arrived since the
            // last read.
            if (client->readAll().contains("raise"))
                emit raiseRequested();
        };
        connect(client, &QLocalSocket::readyRead, this, check);
        // Data that arrived before the connect would raise no further readyRead, so it is checked
        // at once.
        if (client->bytesAvailable() > 0)
            check();
    }
}

} // namespace corvalis
