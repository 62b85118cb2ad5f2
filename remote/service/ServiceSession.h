// The service's side of one connection (see BackupService.h for the flow).
#pragma once

#include "remote/service/CommandProcessor.h"
#include "remote/service/IncomingCommand.h"
#include "remote/transport/PacketSocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <memory>
#include <optional>

namespace corvalis::service {

class BackupService;

class ServiceSession : public transport::PacketSocket {
    Q_OBJECT
public:
    ServiceSession(BackupService& service, QTcpSocket* socket, quint64 number);
    ~ServiceSession() override;

    quint64 number() const { return number_; }
    // The password of an existing account was proven on this connection.
    bool proven() const {
        return who_.proof == Proof::Right || who_.proof == Proof::RightTemporary;
    }
    bool finished() const { return finished_; }
    // Not proven and not in the middle of a command's work or reply: the kind
    // of connection that makes room when every slot is taken. The rank says
    // which goes first: 0 not even identified, 1 its password check failed or
    // found no account, 2 its check is still running; -1 never dropped.
    int dropRank() const;
    const QString& email() const { return who_.email; }
    const QString& address() const { return address_; }
    // Ends the connection; `outcome` goes into its one log line.
    void finish(const QString& outcome);
    // The account's turn: the command's work goes to the workers.
    void startWork();

protected:
    void handlePacket(int32_t id, const QByteArray& payload) override;
    void handlePeerClosed() override;
    void handleError(int code, const QString& text) override;

private:
    enum class Stage { Identifying, Identified, Receiving, Received, Working, Replying, Done };
    struct Work {
        QString outcome; // the reply's keys, for the log
        QString error;   // set when the reply file could not be made
    };
    void releaseCounts();
    void releaseUpload();
    void onIdentification(const QByteArray& payload);
    void checkPassword();
    void onProof(const ProofResult& result);
    void onAnnounce(const QByteArray& payload);
    void decideLargeAnnounce(qint64 size, const QString& info);
    void acceptCommand(qint64 size, const QString& info, qint64 reserve);
    void refuseAnnounce(const QString& why);
    void onBlock(const QByteArray& payload);
    void onFloorTick();
    void runCommand();
    void onWorkDone(const Work& work);
    void sendNextReplyBlock();
    void closeGracefully(const QString& outcome);

    BackupService& service_;
    quint64 number_;
    Stage stage_ = Stage::Identifying;
    Identity who_;
    bool verified_ = false; // the account is confirmed (from the proof)
    bool proofPending_ = false;
    std::optional<std::pair<qint64, QString>> waitingAnnounce_; // until the proof comes
    QString scratch_;
    std::unique_ptr<IncomingCommand> incoming_;
    std::unique_ptr<QFile> reply_;
    QTimer idle_;
    QTimer login_;
    QTimer floor_;
    qint64 floorMark_ = 0;
    QString address_;
    QElapsedTimer since_;
    qint64 reservedUpload_ = 0; // counted in the service's in-flight upload bytes
    qint64 received_ = 0;
    QString outcome_; // set by a graceful close, logged by finish
    bool finished_ = false;
    bool counted_ = true;  // in the service's connection counts
    bool working_ = false; // a command's work is on the workers
};

} // namespace corvalis::service
