/*
 * Handles one stream connection of the backup service through its stages: identifying, identified,
 * receiving, received, working, replying and done. The constructor counts the session into the
 * service's totals and starts the idle and login timers. Identification starts a password check on
 * the worker pool while the command still arrives, and large commands wait for that proof and
 * reserve part of the upload budget. The command goes to an IncomingCommand in the session's
 * scratch folder, is processed on the pool, and the reply file is streamed back block by block
 * before a graceful close. finish() is the single end: it stops timers, drops the socket, releases
 * counts and reservations, logs and schedules deletion.
 */
#include "remote/service/ServiceSession.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "remote/service/BackupService.h"
#include "remote/transport/SocketErrors.h"
#include "remote/wire/Texts.h"

#include <QDir>

namespace corvalis::service {

using namespace corvalis::wire;

namespace {
// One stream block with its header: a block then arrives whole in one read,
// not as 64 KiB and a tail of 7 bytes joined by a copy.
constexpr qint64 kReadAhead = kHeaderSize + transport::kStreamBlockSize;
} // namespace

// Raises the service's session and per-address counts; releaseCounts() takes them back exactly
// once.
ServiceSession::ServiceSession(BackupService& service, QTcpSocket* socket, quint64 number)
    : PacketSocket(&service), service_(service), number_(number),
      address_(socket->peerAddress().toString()) {
    since_.start();
    ++service_.sessions_;
    ++service_.perAddress_[address_];
    who_.address = address_;
    // Each connection gets its own scratch folder named after its number, for example "s42" for
    // connection 42.
    scratch_ = QDir(service_.scratchFolder()).filePath(QStringLiteral("s%1").arg(number_));
    const ServiceConfig& config = service_.config_;
    idle_.setSingleShot(true);
    idle_.setInterval(config.idleTimeoutMs);
    // Restarted by every packet in handlePacket, so it fires only after a full interval of
    // silence.
    connect(&idle_, &QTimer::timeout, this, [this] {
        finish(QStringLiteral("closed: silent for %1 ms").arg(service_.config_.idleTimeoutMs));
    });
    idle_.start();
    login_.setSingleShot(true);
    login_.setInterval(config.loginTimeoutMs);
    // Stopped once identification succeeds.
    connect(&login_, &QTimer::timeout, this, [this] {
        finish(QStringLiteral("refused: not identified within %1 ms")
                   .arg(service_.config_.loginTimeoutMs));
    });
    login_.start();
    // Not single-shot: it ticks every window while an upload is received.
    floor_.setInterval(config.uploadFloorWindowMs);
    connect(&floor_, &QTimer::timeout, this, &ServiceSession::onFloorTick);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Qt stops reading from the system once this much waits unhandled, so a
    // fast sender is held back by TCP instead of filling our memory.
    socket->setReadBufferSize(kReadAhead);
    attachSocket(socket);
    // Until identification, packets are limited to the stranger size.
    setPacketLimit(config.maxPacketBeforeLogin);
    sendPacket(AskIdentification);
}

// finish() may have run already; both release calls are no-ops the second time.
ServiceSession::~ServiceSession() {
    releaseUpload();
    releaseCounts();
    incoming_.reset();
    reply_.reset();
    // While the workers use the scratch folder, the service removes it after them.
    if (!scratch_.isEmpty() && !working_)
        QDir(scratch_).removeRecursively();
}

// counted_ guards against a second decrement when both finish() and the destructor call this.
void ServiceSession::releaseCounts() {
    if (!counted_)
        return;
    counted_ = false;
    --service_.sessions_;
    // A key is removed at zero, so the map holds only addresses that still have connections.
    if (--service_.perAddress_[address_] <= 0)
        service_.perAddress_.remove(address_);
}

int ServiceSession::dropRank() const {
    // Only sessions that have proven nothing and hold no work get a rank: 0 while identifying, 2
    // with a password check pending, 1 otherwise.
    if (finished_ || proven() || working_ || stage_ == Stage::Replying || stage_ == Stage::Done)
        return -1;
    if (stage_ == Stage::Identifying)
        return 0;
    return proofPending_ ? 2 : 1;
}

void ServiceSession::finish(const QString& outcome) {
    if (finished_)
        return;
    // Read before finished_ is set and the counters are released, because it decides which log the
    // line goes to.
    const bool stranger = stage_ == Stage::Identifying && !proven();
    finished_ = true;
    idle_.stop();
    login_.stop();
    floor_.stop();
    dropSocket();
    releaseUpload();
    releaseCounts();
    QString line = QStringLiteral("connection %1 from %2").arg(number_).arg(address_);
    if (!who_.email.isEmpty())
        line += QStringLiteral(" (%1)").arg(who_.email);
    line += QStringLiteral(", %1 ms, %2 bytes received: %3")
                .arg(since_.elapsed())
                .arg(received_)
                .arg(outcome);
    // Refusals of connections that proved nothing are summarised per address,
    // so a flood cannot fill the log; everything else is one line each.
    if (!proven() && (stranger || outcome.startsWith(u"refused") || outcome.startsWith(u"dropped")))
        service_.refuse(address_, line);
    else
        service_.log(line);
    // The object lives until the event loop deletes it; callbacks from the pool reach it only
    // through QPointer.
    deleteLater();
}

void ServiceSession::releaseUpload() {
    if (reservedUpload_ == 0)
        return;
    service_.uploadBytes_ -= reservedUpload_;
    // One upload per account, so the account's entry is removed whole.
    service_.uploadsByAccount_.remove(who_.email);
    reservedUpload_ = 0;
}

void ServiceSession::closeGracefully(const QString& outcome) {
    // The reply's last bytes must leave before the close.
    stage_ = Stage::Done;
    outcome_ = outcome;
    // disconnectFromHost sends the pending bytes first; if the socket is already unconnected, the
    // session finishes at once.
    if (QTcpSocket* s = socket()) {
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState) {
            connect(s, &QTcpSocket::disconnected, this, [this] { finish(outcome_); });
            return;
        }
    }
    finish(outcome);
}

void ServiceSession::handlePeerClosed() {
    // After a graceful close the outcome saved there is logged, not a client close.
    finish(stage_ == Stage::Done ? outcome_ : QStringLiteral("closed by the client"));
}

void ServiceSession::handleError(int code, const QString& text) {
    // The transport's TLS text speaks to a client; the log says what happened here.
    finish(QStringLiteral("dropped: ") +
           (code == transport::kTlsUntrusted ? QStringLiteral("the TLS handshake failed") : text));
}

void ServiceSession::handlePacket(int32_t id, const QByteArray& payload) {
    if (finished_)
        return;
    // Every packet counts its header and payload, not just stream blocks.
    received_ += kHeaderSize + payload.size();
    // Any packet keeps the connection open; only stream bytes keep an upload going.
    idle_.start();
    switch (id) {
    case Ping:
        sendPacket(Pong);
        return;
    case Identification:
        onIdentification(payload);
        return;
    case AnnounceStream:
        onAnnounce(payload);
        return;
    case StreamBlock:
        onBlock(payload);
        return;
    // In the reply stage each of these makes the session send one more block.
    case AcceptStream:
    case NeedMoreData:
        if (stage_ == Stage::Replying)
            sendNextReplyBlock();
        return;
    case StreamReceived:
        // The client has the whole reply, so the session closes with the outcome of the work.
        if (stage_ == Stage::Replying)
            closeGracefully(outcome_);
        return;
    case DenyStream:
        if (stage_ == Stage::Replying)
            finish(QStringLiteral("the client refused the reply"));
        return;
    default:
        return; // other kinds mean nothing to the service
    }
}

void ServiceSession::onIdentification(const QByteArray& payload) {
    if (stage_ != Stage::Identifying)
        return;
    auto id = decodeIdentification(payload);
    // The user name must start with this prefix and the rest is the email. Its length cap bounds
    // the email, and the password is at most the room field's first 40 characters.
    const QString prefix = QStringLiteral("108");
    QString email, password;
    if (id && id->userName.startsWith(prefix) && id->userName.size() <= 103 &&
        id->room.size() <= 1000) {
        email = id->userName.mid(prefix.size()).trimmed();
        password = id->room.left(40).trimmed();
    }
    if (!IsValidEmail(email) || password.isEmpty()) {
        sendPacket(NotLetIn);
        closeGracefully(QStringLiteral("refused: identification not valid"));
        return;
    }
    // Refused before accepting, so no check is queued for a login that cannot be hashed.
    if (service_.pool_.full()) {
        // Hashing is the expensive part of a login; beyond the queue it is refused.
        sendPacket(NotLetIn);
        closeGracefully(QStringLiteral("refused: %1 password checks wait already")
                            .arg(service_.pool_.pending()));
        return;
    }
    // Lower-casing keys back-off, upload reservations and work queues to the account whatever the
    // case typed.
    who_.email = email.toLower();
    who_.password = password;
    stage_ = Stage::Identified;
    login_.stop();
    // From now on a packet is at most one stream block.
    setPacketLimit(kHeaderSize + int32_t(transport::kStreamBlockSize));
    sendPacket(Accepted);
    // The password is checked while the command comes; after wrong passwords
    // the check waits first (the back-off).
    proofPending_ = true;
    // The timer's context is this session, so a delayed check is dropped if the session is
    // destroyed first.
    const qint64 delay = service_.backoff_.delayFor(who_.email, address_, service_.nowMs());
    if (delay > 0)
        QTimer::singleShot(delay, this, &ServiceSession::checkPassword);
    else
        checkPassword();
}

void ServiceSession::checkPassword() {
    if (finished_)
        return;
    CommandProcessor* processor = &service_.processor_;
    const QString email = who_.email, password = who_.password;
    // The callback does nothing when the session has been deleted by the time the hash is done.
    QPointer<ServiceSession> self(this);
    const bool queued = service_.pool_.submit<ProofResult>(
        &service_, [processor, email, password] { return processor->prove(email, password); },
        [self](ProofResult r) {
            if (self)
                self->onProof(r);
        });
    // The pool can fill between the check at identification and here, for example during a
    // back-off delay.
    if (!queued)
        finish(QStringLiteral("refused: %1 password checks wait already")
                   .arg(service_.pool_.pending()));
}

void ServiceSession::onProof(const ProofResult& result) {
    if (finished_)
        return;
    proofPending_ = false;
    who_.proof = result.proof;
    who_.provenHash = result.hash;
    verified_ = result.verified;
    // Only a wrong password grows the back-off and only a proven one clears it; other results
    // change nothing.
    if (result.proof == Proof::Wrong)
        service_.backoff_.failed(who_.email, address_, service_.nowMs());
    else if (proven())
        service_.backoff_.succeeded(who_.email, address_);
    // A large announcement parked while the check ran is decided now; otherwise a command already
    // received starts.
    if (waitingAnnounce_) {
        const auto [size, info] = *waitingAnnounce_;
        waitingAnnounce_.reset();
        decideLargeAnnounce(size, info);
    } else if (stage_ == Stage::Received) {
        runCommand();
    }
}

void ServiceSession::refuseAnnounce(const QString& why) {
    sendPacket(DenyStream);
    closeGracefully(why);
}

void ServiceSession::onAnnounce(const QByteArray& payload) {
    auto a = decodeStreamAnnounce(payload);
    const ServiceConfig& config = service_.config_;
    // Only one announcement is accepted, in the identified stage, and with a positive size.
    if (stage_ != Stage::Identified || waitingAnnounce_ || !a || a->size <= 0)
        return refuseAnnounce(QStringLiteral("refused: unexpected stream announcement"));
    if (a->size > config.maxCommandBytes)
        return refuseAnnounce(QStringLiteral("refused: a command of %1 bytes, above %2")
                                  .arg(a->size)
                                  .arg(config.maxCommandBytes));
    // A command without an archive needs no proof and reserves nothing.
    if (a->size <= config.maxUnprovenCommandBytes)
        return acceptCommand(a->size, a->info, 0);
    if (proofPending_) {
        waitingAnnounce_ = std::make_pair(qint64(a->size), a->info);
        return;
    }
    decideLargeAnnounce(a->size, a->info);
}

void ServiceSession::decideLargeAnnounce(qint64 size, const QString& info) {
    const ServiceConfig& config = service_.config_;
    // Large commands need both a proven password and the verified flag.
    if (!proven() || !verified_)
        return refuseAnnounce(
            QStringLiteral("refused: a command of %1 bytes before the password was proven")
                .arg(size));
    if (service_.uploadsByAccount_.contains(who_.email))
        return refuseAnnounce(
            QStringLiteral("refused: a command of %1 bytes while this account uploads already")
                .arg(size));
    // Each account with an upload in progress gets an equal share of the budget.
    const qint64 budget = config.maxUploadBytesInFlight;
    // For example, with a 2 GiB budget and one other account holding 1.5 GiB, the free part is 0.5
    // GiB and the equal share 1 GiB, so at most 0.5 GiB is accepted.
    const qint64 share = std::min(budget - service_.uploadBytes_,
                                  budget / (qint64(service_.uploadsByAccount_.size()) + 1));
    if (size > share)
        return refuseAnnounce(QStringLiteral("refused: a command of %1 bytes while %2 of %3 bytes "
                                             "of uploads are in progress")
                                  .arg(size)
                                  .arg(service_.uploadBytes_)
                                  .arg(budget));
    acceptCommand(size, info, size);
}

void ServiceSession::acceptCommand(qint64 size, const QString& info, qint64 reserve) {
    QDir().mkpath(scratch_);
    const QDir scratch(scratch_);
    incoming_ = std::make_unique<IncomingCommand>(scratch.filePath(QStringLiteral("in.cmd")),
                                                  scratch.filePath(QStringLiteral("in.rest")));
    // The reservation comes after the file opens, so a refusal here holds nothing.
    if (!incoming_->open())
        return refuseAnnounce(
            QStringLiteral("refused: cannot write %1").arg(incoming_->textPath()));
    if (reserve > 0) {
        reservedUpload_ = reserve;
        service_.uploadBytes_ += reserve;
        service_.uploadsByAccount_.insert(who_.email, reserve);
    }
    stage_ = Stage::Receiving;
    floorMark_ = 0;
    floor_.start();
    acceptIncomingStream(size, info);
}

void ServiceSession::onFloorTick() {
    if (stage_ != Stage::Receiving) {
        floor_.stop();
        return;
    }
    const ServiceConfig& config = service_.config_;
    // With the defaults, 32 KiB/s over 30 s needs 983040 bytes per window. When fewer bytes
    // remain, only those are required, for example 500000 in the last window.
    const qint64 floorBytes =
        qint64(config.uploadFloorBytesPerSecond) * config.uploadFloorWindowMs / 1000;
    const qint64 need = std::min(floorBytes, expectedSize() - floorMark_);
    if (receivedCount() - floorMark_ < need) {
        finish(QStringLiteral("dropped: the upload moved %1 bytes in %2 ms, below %3 bytes/s")
                   .arg(receivedCount() - floorMark_)
                   .arg(config.uploadFloorWindowMs)
                   .arg(config.uploadFloorBytesPerSecond));
        return;
    }
    // Each window is measured from the count at the previous tick.
    floorMark_ = receivedCount();
}

void ServiceSession::onBlock(const QByteArray& payload) {
    if (stage_ != Stage::Receiving) {
        protocolViolation(QStringLiteral("Pachet de date neasteptat."));
        return;
    }
    // When the block is refused, nothing is written and handling stops here.
    if (!takeStreamBlock(payload))
        return;
    if (!incoming_->write(payload.constData(), payload.size())) {
        finish(QStringLiteral("dropped: cannot write the command file"));
        return;
    }
    // Each block is acknowledged with a request for the next until the announced size is reached.
    if (!incomingStreamComplete()) {
        requestMoreData();
        return;
    }
    floor_.stop();
    if (!incoming_->close()) {
        finish(QStringLiteral("dropped: cannot write the command file"));
        return;
    }
    sendPacket(StreamReceived);
    resetIncomingStream();
    stage_ = Stage::Received;
    // When the check is still pending, onProof starts the command instead.
    if (!proofPending_)
        runCommand();
}

void ServiceSession::runCommand() {
    stage_ = Stage::Working;
    // One command of an account at a time; the service starts it in turn.
    service_.queueWork(this);
}

void ServiceSession::startWork() {
    if (finished_) {
        // The account's turn is handed on even though the session has ended, or its next command
        // would never start.
        service_.workDone(who_.email);
        return;
    }
    // While set, the destructor leaves the scratch folder to the completion callback.
    working_ = true;
    CommandProcessor* processor = &service_.processor_;
    const Identity who = who_;
    const QString in = incoming_->textPath();
    const QString rest = incoming_->restPath();
    // The files were closed in onBlock; the worker takes over their paths.
    incoming_.reset();
    const QString scratch = scratch_;
    BackupService* service = &service_;
    QPointer<ServiceSession> self(this);
    service_.pool_.submit<Work>(
        &service_,
        [processor, who, in, rest, scratch] {
            Work w;
            ReplyPlan plan = processor->process(who, in, scratch, rest);
            QFile::remove(in);
            if (!rest.isEmpty())
                QFile::remove(rest); // gone already when it became a copy
            // The log names the reply's keys, never their values (codes, texts).
            QStringList keys;
            // Only the first word of each reply line is logged, once and in order; for example
            // lines "A 1", "B 2" and "A 3" log "answered A,B".
            for (const QString& line : plan.lines) {
                const QString key = line.section(u' ', 0, 0);
                if (!keys.contains(key))
                    keys << key;
            }
            w.outcome = QStringLiteral("answered %1").arg(keys.join(u','));
            try {
                writeCommandFile(QDir(scratch).filePath(QStringLiteral("out.cmd")), plan.lines,
                                 plan.attachments);
            } catch (const Error& e) {
                w.error = e.message();
            }
            return w;
        },
        [service, self, scratch, email = who.email](Work w) {
            service->workDone(email);
            if (self)
                self->onWorkDone(w);
            else
                QDir(scratch).removeRecursively();
        },
        true);
}

void ServiceSession::onWorkDone(const Work& work) {
    working_ = false;
    // The upload's budget is released as soon as the command is processed, before the reply is
    // sent.
    releaseUpload();
    if (finished_) {
        QDir(scratch_).removeRecursively();
        return;
    }
    if (!work.error.isEmpty()) {
        finish(QStringLiteral("dropped: ") + work.error);
        return;
    }
    outcome_ = work.outcome;
    reply_ = std::make_unique<QFile>(QDir(scratch_).filePath(QStringLiteral("out.cmd")));
    // A reply must fit in a 32-bit size to be announced.
    if (!reply_->open(QIODevice::ReadOnly) || reply_->size() > INT32_MAX) {
        finish(QStringLiteral("dropped: cannot read the reply file"));
        return;
    }
    stage_ = Stage::Replying;
    // The client's AcceptStream then pulls the first block.
    announceStream(reply_->size(), QStringLiteral("\"raspuns\""));
}

void ServiceSession::sendNextReplyBlock() {
    // Once the file is at its end, the client's StreamReceived closes the session.
    if (!reply_ || reply_->atEnd())
        return;
    try {
        sendStreamBlock(reply_.get(), transport::kStreamBlockSize);
    } catch (const Error& e) {
        // A failed block ends the connection with the error's text in the log.
        finish(QStringLiteral("dropped: ") + e.message());
    }
}

} // namespace corvalis::service
