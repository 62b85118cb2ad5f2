// The remote backup service: listens for the stream transport, and on a second
// port answers HTTP for the address file and the suggestions. Everything runs
// on the event loop of the thread that owns it; many clients at once.
//
// One connection: ask the identification (12) → accept it (18) or refuse a
// malformed one (17) → accept the command stream (5), ask each further block
// (1), confirm the whole (20) → act on the command → announce the reply (2),
// send one block per request (1) → close after the client confirms (20).
// Pings are answered. A connection that breaks the protocol, goes silent for
// idleTimeoutMs or announces a command beyond maxCommandBytes is dropped.
//
// Clients that never identify cannot wear the service down: before
// identification a packet may not pass maxPacketBeforeLogin bytes and the
// connection ends after loginTimeoutMs; an address holds at most
// maxConnectionsPerAddress connections; each socket reads at most 64 KiB
// ahead and, identified, takes packets of one stream block at most, so a
// connection holds about 128 KiB of memory; command files announced by all
// connections together stay within maxUploadBytesInFlight. Every connection
// and every refusal leaves one line in the log.
#pragma once

#include "remote/service/AccountStore.h"
#include "remote/service/CommandProcessor.h"
#include "remote/service/Mailer.h"
#include "remote/service/ServiceConfig.h"

#include <QHash>
#include <QObject>
#include <memory>

class QTcpServer;

namespace corvalis::service {

class HttpFront;

class BackupService : public QObject {
    Q_OBJECT
public:
    explicit BackupService(ServiceConfig config, QObject* parent = nullptr);
    ~BackupService() override;

    // Starts listening; raises corvalis::Error with the reason when it cannot.
    void start();
    quint16 port() const;     // the real port (useful with port 0)
    quint16 httpPort() const; // 0 when off
    int sessionCount() const { return sessions_; }
    qint64 uploadBytesInFlight() const { return uploadBytes_; }
    const ServiceConfig& config() const { return config_; }
    QString suggestionsFile() const;

private:
    friend class ServiceSession;
    void onNewConnection();
    QString scratchFolder() const;
    void log(const QString& line) const;

    ServiceConfig config_;
    Mailer mailer_;
    AccountStore store_;
    CommandProcessor processor_;
    QTcpServer* server_ = nullptr;
    HttpFront* http_ = nullptr;
    int sessions_ = 0;
    QHash<QString, int> perAddress_;
    qint64 uploadBytes_ = 0;
    quint64 nextSession_ = 0;
};

} // namespace corvalis::service
