#include "remote/service/BackupService.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "remote/service/HttpFront.h"
#include "remote/service/ServiceSession.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

namespace corvalis::service {

BackupService::BackupService(ServiceConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), mailer_(config_.root, config_.mailCommand),
      store_(config_.root, config_.fastHashing), processor_(store_, mailer_, config_) {
    if (config_.publicAddress.isEmpty())
        config_.publicAddress = config_.bindAddress;
}

BackupService::~BackupService() {
    // Sessions are children; they count down in their destructors.
    const auto children = findChildren<ServiceSession*>(Qt::FindDirectChildrenOnly);
    for (ServiceSession* s : children)
        delete s;
}

QString BackupService::scratchFolder() const {
    return QDir(config_.root).filePath(QStringLiteral("tmp"));
}

QString BackupService::suggestionsFile() const {
    return QDir(config_.root).filePath(QStringLiteral("sugestii.txt"));
}

void BackupService::log(const QString& line) const {
    if (config_.log) {
        config_.log(line);
        return;
    }
    std::fprintf(stderr, "corvalis-backupd: %s\n", qPrintable(line));
    std::fflush(stderr);
}

void BackupService::start() {
    if (!QDir().mkpath(config_.root))
        throw Error(QStringLiteral("Nu pot crea folderul %1.").arg(config_.root));
    // Scratch files of an earlier run are of no use any more.
    DeleteFolderTree(scratchFolder());
    QDir().mkpath(scratchFolder());
    QHostAddress bind;
    if (!bind.setAddress(config_.bindAddress))
        throw Error(QStringLiteral("Adresa invalida: %1").arg(config_.bindAddress));
    server_ = new QTcpServer(this);
    server_->setMaxPendingConnections(config_.maxClients);
    if (!server_->listen(bind, config_.port))
        throw Error(QStringLiteral("Nu pot asculta pe portul %1: %2")
                        .arg(config_.port)
                        .arg(server_->errorString()));
    connect(server_, &QTcpServer::newConnection, this, &BackupService::onNewConnection);
    if (config_.httpPort >= 0) {
        http_ = new HttpFront(
            config_.publicAddress, suggestionsFile(), [this](const QString& line) { log(line); },
            this);
        http_->listen(config_.bindAddress, quint16(config_.httpPort));
    }
}

quint16 BackupService::port() const {
    return server_ ? server_->serverPort() : 0;
}
quint16 BackupService::httpPort() const {
    return http_ ? http_->port() : 0;
}

void BackupService::onNewConnection() {
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        const QString address = s->peerAddress().toString();
        QString refusal;
        if (sessions_ >= config_.maxClients)
            refusal = QStringLiteral("all %1 client slots are taken").arg(config_.maxClients);
        else if (perAddress_.value(address) >= config_.maxConnectionsPerAddress)
            refusal = QStringLiteral("this address already holds %1 connections")
                          .arg(config_.maxConnectionsPerAddress);
        if (!refusal.isEmpty()) {
            log(QStringLiteral("refused a connection from %1: %2").arg(address, refusal));
            s->abort();
            s->deleteLater();
            continue;
        }
        new ServiceSession(*this, s, ++nextSession_);
    }
}

} // namespace corvalis::service
