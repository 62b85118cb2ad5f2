// The service's side of one connection (see BackupService.h for the flow).
#pragma once

#include "remote/service/CommandProcessor.h"
#include "remote/transport/PacketSocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <memory>

namespace corvalis::service {

class BackupService;

class ServiceSession : public transport::PacketSocket {
    Q_OBJECT
public:
    ServiceSession(BackupService& service, QTcpSocket* socket, quint64 number);
    ~ServiceSession() override;

protected:
    void handlePacket(int32_t id, const QByteArray& payload) override;
    void handlePeerClosed() override;
    void handleError(int code, const QString& text) override;

private:
    enum class Stage { Identifying, Identified, Receiving, Working, Replying, Done };
    // Ends the connection; `outcome` goes into its one log line.
    void finish(const QString& outcome);
    void releaseUpload();
    void onIdentification(const QByteArray& payload);
    void onAnnounce(const QByteArray& payload);
    void onBlock(const QByteArray& payload);
    void runCommand();
    void sendNextReplyBlock();
    void closeGracefully(const QString& outcome);

    BackupService& service_;
    quint64 number_;
    Stage stage_ = Stage::Identifying;
    Identity who_;
    QString scratch_;
    std::unique_ptr<QFile> incoming_;
    std::unique_ptr<QFile> reply_;
    QTimer idle_;
    QTimer login_;
    QString address_;
    QElapsedTimer since_;
    qint64 reservedUpload_ = 0; // counted in the service's in-flight upload bytes
    qint64 received_ = 0;
    QString outcome_; // set by a graceful close, logged by finish
    bool finished_ = false;
};

} // namespace corvalis::service
