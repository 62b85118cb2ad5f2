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
// Nothing large is reserved before proof: the password is checked on the
// workers while the command comes, and until it is proven a connection may
// send only what a command file's text may hold. An upload (an archive) needs
// a proven, confirmed account, one upload per account at a time, and gets at
// most an equal share of the upload budget; one that moves slower than the
// floor loses its place. Wrong passwords slow the next checks of the account
// and of the address (the back-off). Hashing and the commands' work (account
// files, copies, reply files) run on a small pool of workers, so a flood of
// logins never stalls the bytes of other connections. When every slot is
// taken, the oldest connection that proved nothing makes room. Refusals are
// summarised per address in the log.
//
// Clients that never identify cannot wear the service down: before
// identification a packet may not pass maxPacketBeforeLogin bytes and the
// connection ends after loginTimeoutMs; an address holds at most
// maxConnectionsPerAddress connections; each socket reads at most one stream
// block (64 KiB) ahead and, identified, takes packets of one stream block at most, so a
// connection holds about 128 KiB of memory; command files announced by all
// connections together stay within maxUploadBytesInFlight. Every connection
// and every refusal leaves one line in the log.
#pragma once

#include "remote/service/AccountStore.h"
#include "remote/service/CommandProcessor.h"
#include "remote/service/Guards.h"
#include "remote/service/Mailer.h"
#include "remote/service/ServiceConfig.h"
#include "remote/service/WorkerPool.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <memory>

class QTcpServer;

namespace corvalis::service {

class HttpFront;
class ServiceSession;

class BackupService : public QObject {
    Q_OBJECT
public:
    explicit BackupService(ServiceConfig config, QObject* parent = nullptr);
    ~BackupService() override;

    // Starts listening; raises corvalis::Error with the reason when it cannot.
    void start();
    quint16 port() const;      // the real port (useful with port 0)
    quint16 httpPort() const;  // 0 when off
    quint16 plainPort() const; // 0 when off (TLS not configured or no plain port)
    bool servesTls() const { return tls_; }
    // SHA-256 of the certificate served, as hex pairs with colons; empty without TLS.
    QString tlsFingerprint() const;
    int sessionCount() const { return sessions_; }
    qint64 uploadBytesInFlight() const { return uploadBytes_; }
    const ServiceConfig& config() const { return config_; }
    QString suggestionsFile() const;

private:
    friend class ServiceSession;
    void onNewConnection(QTcpServer* server);
    QString scratchFolder() const;
    void log(const QString& line) const;
    void refuse(const QString& address, const QString& line);
    qint64 nowMs() const;
    // A session whose command is received: its account's turn, or later.
    void queueWork(ServiceSession* session);
    void workDone(const QString& email);
    void loadTls();

    ServiceConfig config_;
    Mailer mailer_;
    AccountStore store_;
    CommandProcessor processor_;
    RefusalLog refusals_;
    LoginBackoff backoff_;
    QTcpServer* server_ = nullptr;
    QTcpServer* plainServer_ = nullptr;
    HttpFront* http_ = nullptr;
    bool tls_ = false;
    QSslConfiguration tlsConfig_;
    int sessions_ = 0;
    QHash<QString, int> perAddress_;
    qint64 uploadBytes_ = 0;
    QHash<QString, qint64> uploadsByAccount_;
    QSet<QString> busyAccounts_;
    QHash<QString, QList<QPointer<ServiceSession>>> waitingWork_;
    quint64 nextSession_ = 0;
    // Last, so it is gone (its work finished) before what the work uses.
    WorkerPool pool_;
};

} // namespace corvalis::service
