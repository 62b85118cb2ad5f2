/*
 * Runs the backup daemon. start() prepares the data folder, loads a TLS certificate when one is
 * configured, and opens the stream port, an optional plain port beside a TLS port, and the HTTP
 * front. Each accepted connection becomes a ServiceSession with a rising number, limited by a
 * per-address cap and a total cap; the total cap can evict an unproven session. Sessions run
 * account work through queueWork and workDone, so only one session at a time works on each e-mail
 * while the others wait in arrival order.
 */
#include "remote/service/BackupService.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "remote/service/HttpFront.h"
#include "remote/service/ServiceSession.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

namespace corvalis::service {

namespace {

// The stream port with TLS: every connection starts its handshake at once;
// the session sees only the bytes inside.
class TlsServer : public QTcpServer {
public:
    TlsServer(QSslConfiguration config, QObject* parent)
        : QTcpServer(parent), config_(std::move(config)) {}

protected:
    // The socket joins the pending queue before its handshake starts, so onNewConnection receives
    // it while encryption runs. A descriptor that cannot be adopted is dropped.
    void incomingConnection(qintptr descriptor) override {
        auto* s = new QSslSocket(this);
        if (!s->setSocketDescriptor(descriptor)) {
            delete s;
            return;
        }
        s->setSslConfiguration(config_);
        addPendingConnection(s);
        s->startServerEncryption();
    }

private:
    QSslConfiguration config_;
};

} // namespace

BackupService::BackupService(ServiceConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)),
      mailer_(config_.root, config_.mailCommand, config_.mailQueueLimit),
      store_(config_.root, config_.fastHashing), processor_(store_, mailer_, config_),
      refusals_([this](const QString& line) { log(line); }, config_.refusalLogIntervalMs),
      backoff_(LoginBackoff::Limits{config_.backoffFirstMs, config_.backoffCapMs,
                                    config_.backoffFreshCapMs, 100000}),
      pool_(config_.workerThreads, config_.maxQueuedChecks) {
    // When no public address is set, the HTTP front is given the bind address.
    if (config_.publicAddress.isEmpty())
        config_.publicAddress = config_.bindAddress;
    mailer_.setLog([this](const QString& line) { log(line); });
}

BackupService::~BackupService() {
    refusals_.flush();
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

// A log callback in the configuration takes every line; without one, the line goes to stderr with
// a fixed prefix and is flushed at once.
void BackupService::log(const QString& line) const {
    if (config_.log) {
        config_.log(line);
        return;
    }
    std::fprintf(stderr, "corvalis-backupd: %s\n", qPrintable(line));
    std::fflush(stderr);
}

void BackupService::refuse(const QString& address, const QString& line) {
    refusals_.refused(address, line);
}

qint64 BackupService::nowMs() const {
    return processor_.nowMs();
}

void BackupService::loadTls() {
    const QList<QSslCertificate> chain =
        QSslCertificate::fromPath(config_.tlsCertificate, QSsl::Pem);
    QFile keyFile(config_.tlsKey);
    if (chain.isEmpty() || chain.first().isNull())
        throw Error(
            QStringLiteral("Certificatul TLS nu poate fi citit: %1").arg(config_.tlsCertificate));
    if (!keyFile.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cheia TLS nu poate fi citita: %1").arg(config_.tlsKey));
    const QByteArray pem = keyFile.readAll();
    QSslKey key;
    // The key type is not configured, so the PEM is tried as EC, then RSA, then DSA, and the first
    // key that parses is used.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
        key = QSslKey(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            break;
    }
    if (key.isNull())
        throw Error(QStringLiteral("Cheia TLS nu poate fi citita: %1").arg(config_.tlsKey));
    if (!QSslSocket::supportsSsl())
        throw Error(QStringLiteral("TLS nu este disponibil (lipseste OpenSSL)."));
    tlsConfig_ = QSslConfiguration::defaultConfiguration();
    tlsConfig_.setLocalCertificateChain(chain);
    tlsConfig_.setPrivateKey(key);
    // Clients are not asked for certificates, and TLS 1.2 is the lowest protocol accepted.
    tlsConfig_.setPeerVerifyMode(QSslSocket::VerifyNone);
    tlsConfig_.setProtocol(QSsl::TlsV1_2OrLater);
    // tls_ is set only after every check has passed, so an Error leaves the service without TLS
    // settings.
    tls_ = true;
}

QString BackupService::tlsFingerprint() const {
    if (!tls_)
        return {};
    // The SHA-256 digest gives 64 uppercase hex digits, joined as 32 pairs separated by colons.
    const QByteArray d =
        tlsConfig_.localCertificate().digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList pairs;
    for (qsizetype i = 0; i < d.size(); i += 2)
        pairs << QString::fromLatin1(d.mid(i, 2));
    return pairs.join(u':');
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
    // Setting either path turns TLS on, so a certificate without a key, or a key without a
    // certificate, fails in loadTls instead of falling back to plain.
    if (!config_.tlsCertificate.isEmpty() || !config_.tlsKey.isEmpty())
        loadTls();
    auto listen = [&](QTcpServer* server, quint16 port) {
        server->setMaxPendingConnections(config_.maxClients);
        if (!server->listen(bind, port))
            throw Error(QStringLiteral("Nu pot asculta pe portul %1: %2")
                            .arg(port)
                            .arg(server->errorString()));
        connect(server, &QTcpServer::newConnection, this,
                [this, server] { onNewConnection(server); });
    };
    // The stream port is either TLS or plain. A separate plain port exists only beside TLS, and
    // only when plainPort is 0 or more.
    server_ = tls_ ? new TlsServer(tlsConfig_, this) : new QTcpServer(this);
    listen(server_, config_.port);
    if (tls_) {
        log(QStringLiteral("TLS certificate SHA-256 fingerprint: %1").arg(tlsFingerprint()));
        if (config_.plainPort >= 0) {
            plainServer_ = new QTcpServer(this);
            listen(plainServer_, quint16(config_.plainPort));
        }
    }
    // A negative httpPort leaves the HTTP front off, and httpPort() then returns 0.
    if (config_.httpPort >= 0) {
        http_ = new HttpFront(
            config_.publicAddress, suggestionsFile(), [this](const QString& line) { log(line); },
            this);
        http_->setRefusalLog(
            [this](const QString& address, const QString& line) { refuse(address, line); });
        http_->listen(config_.bindAddress, quint16(config_.httpPort));
    }
}

// The port getters return 0 until start() has created the matching server.
quint16 BackupService::port() const {
    return server_ ? server_->serverPort() : 0;
}
quint16 BackupService::httpPort() const {
    return http_ ? http_->port() : 0;
}
quint16 BackupService::plainPort() const {
    return plainServer_ ? plainServer_->serverPort() : 0;
}

void BackupService::onNewConnection(QTcpServer* server) {
    // The loop drains every pending connection, because one newConnection signal can stand for
    // several.
    while (QTcpSocket* s = server->nextPendingConnection()) {
        const QString address = s->peerAddress().toString();
        QString refusal;
        if (perAddress_.value(address) >= config_.maxConnectionsPerAddress) {
            refusal = QStringLiteral("this address already holds %1 connections")
                          .arg(config_.maxConnectionsPerAddress);
        } else if (sessions_ >= config_.maxClients) {
            // A connection that proved nothing makes room: first one that has not
            // even identified, then one whose check failed, and only then one
            // whose check is still running (a unit waiting for its turn); among
            // those, one of the address holding the most connections (a flood
            // comes from few addresses, a unit holds one), the oldest first.
            ServiceSession* oldest = nullptr;
            // Lower dropRank goes first; at equal rank, the session whose address holds more
            // connections goes first (3 before 1); at equal counts, the lower, older number goes
            // first.
            auto before = [this](ServiceSession* a, ServiceSession* b) {
                if (a->dropRank() != b->dropRank())
                    return a->dropRank() < b->dropRank();
                const int na = perAddress_.value(a->address()),
                          nb = perAddress_.value(b->address());
                if (na != nb)
                    return na > nb;
                return a->number() < b->number();
            };
            const auto all = findChildren<ServiceSession*>(Qt::FindDirectChildrenOnly);
            // A negative dropRank marks a session that may not be evicted. When every session has
            // one, the new connection is refused.
            for (ServiceSession* c : all)
                if (c->dropRank() >= 0 && (!oldest || before(c, oldest)))
                    oldest = c;
            if (oldest)
                oldest->finish(QStringLiteral("dropped: the oldest unproven connection, to make "
                                              "room for a new one"));
            else
                refusal = QStringLiteral("all %1 client slots are taken").arg(config_.maxClients);
        }
        if (!refusal.isEmpty()) {
            refuse(address,
                   QStringLiteral("refused a connection from %1: %2").arg(address, refusal));
            s->abort();
            s->deleteLater();
            continue;
        }
        new ServiceSession(*this, s, ++nextSession_);
    }
}

void BackupService::queueWork(ServiceSession* session) {
    const QString email = session->email();
    // Only one session at a time works on an account; a second session for the same e-mail waits
    // in arrival order until workDone.
    if (busyAccounts_.contains(email)) {
        waitingWork_[email].append(session);
        return;
    }
    busyAccounts_.insert(email);
    session->startWork();
}

void BackupService::workDone(const QString& email) {
    auto it = waitingWork_.find(email);
    while (it != waitingWork_.end() && !it->isEmpty()) {
        // Waiting sessions are held by QPointer, so a session deleted in the meantime reads as
        // null and is skipped, as is one that has already finished.
        QPointer<ServiceSession> next = it->takeFirst();
        // An emptied list is erased, and the entry is looked up again each round because erasing
        // invalidates `it`.
        if (it->isEmpty())
            waitingWork_.erase(it);
        if (next && !next->finished()) {
            next->startWork();
            // The account stays busy, because it passes straight to this session.
            return;
        }
        it = waitingWork_.find(email);
    }
    // No live waiter is left, so the next queueWork for this e-mail starts at once.
    busyAccounts_.remove(email);
}

} // namespace corvalis::service
