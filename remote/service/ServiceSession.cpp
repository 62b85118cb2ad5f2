#include "remote/service/ServiceSession.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "remote/service/BackupService.h"
#include "remote/wire/Texts.h"

#include <QDir>

namespace corvalis::service {

using namespace corvalis::wire;

namespace {
constexpr qint64 kReadAhead = 64 * 1024;
}

ServiceSession::ServiceSession(BackupService& service, QTcpSocket* socket, quint64 number)
    : PacketSocket(&service), service_(service), number_(number),
      address_(socket->peerAddress().toString()) {
    since_.start();
    ++service_.sessions_;
    ++service_.perAddress_[address_];
    scratch_ = QDir(service_.scratchFolder()).filePath(QStringLiteral("s%1").arg(number_));
    const ServiceConfig& config = service_.config_;
    idle_.setSingleShot(true);
    idle_.setInterval(config.idleTimeoutMs);
    connect(&idle_, &QTimer::timeout, this, [this] {
        finish(QStringLiteral("closed: silent for %1 ms").arg(service_.config_.idleTimeoutMs));
    });
    idle_.start();
    login_.setSingleShot(true);
    login_.setInterval(config.loginTimeoutMs);
    connect(&login_, &QTimer::timeout, this, [this] {
        finish(QStringLiteral("refused: not identified within %1 ms")
                   .arg(service_.config_.loginTimeoutMs));
    });
    login_.start();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Qt stops reading from the system once this much waits unhandled, so a
    // fast sender is held back by TCP instead of filling our memory.
    socket->setReadBufferSize(kReadAhead);
    attachSocket(socket);
    setPacketLimit(config.maxPacketBeforeLogin);
    sendPacket(AskIdentification);
}

ServiceSession::~ServiceSession() {
    releaseUpload();
    --service_.sessions_;
    if (--service_.perAddress_[address_] <= 0)
        service_.perAddress_.remove(address_);
    incoming_.reset();
    reply_.reset();
    if (!scratch_.isEmpty())
        DeleteFolderTree(scratch_);
}

void ServiceSession::finish(const QString& outcome) {
    if (finished_)
        return;
    finished_ = true;
    idle_.stop();
    login_.stop();
    dropSocket();
    releaseUpload();
    QString line = QStringLiteral("connection %1 from %2").arg(number_).arg(address_);
    if (!who_.email.isEmpty())
        line += QStringLiteral(" (%1)").arg(who_.email);
    service_.log(line + QStringLiteral(", %1 ms, %2 bytes received: %3")
                            .arg(since_.elapsed())
                            .arg(received_)
                            .arg(outcome));
    deleteLater();
}

void ServiceSession::releaseUpload() {
    service_.uploadBytes_ -= reservedUpload_;
    reservedUpload_ = 0;
}

void ServiceSession::closeGracefully(const QString& outcome) {
    // The reply's last bytes must leave before the close.
    stage_ = Stage::Done;
    outcome_ = outcome;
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
    finish(stage_ == Stage::Done ? outcome_ : QStringLiteral("closed by the client"));
}

void ServiceSession::handleError(int, const QString& text) {
    finish(QStringLiteral("dropped: ") + text);
}

void ServiceSession::handlePacket(int32_t id, const QByteArray& payload) {
    if (finished_)
        return;
    received_ += kHeaderSize + payload.size();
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
    case AcceptStream:
    case NeedMoreData:
        if (stage_ == Stage::Replying)
            sendNextReplyBlock();
        return;
    case StreamReceived:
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
    who_ = {email.toLower(), password};
    stage_ = Stage::Identified;
    login_.stop();
    // From now on a packet is at most one stream block.
    setPacketLimit(kHeaderSize + int32_t(transport::kStreamBlockSize));
    sendPacket(Accepted);
}

void ServiceSession::onAnnounce(const QByteArray& payload) {
    auto a = decodeStreamAnnounce(payload);
    const ServiceConfig& config = service_.config_;
    QString refusal;
    if (stage_ != Stage::Identified || !a || a->size <= 0)
        refusal = QStringLiteral("refused: unexpected stream announcement");
    else if (a->size > config.maxCommandBytes)
        refusal = QStringLiteral("refused: a command of %1 bytes, above %2")
                      .arg(a->size)
                      .arg(config.maxCommandBytes);
    else if (a->size > config.maxUploadBytesInFlight - service_.uploadBytes_)
        refusal = QStringLiteral("refused: a command of %1 bytes while %2 of %3 bytes of uploads "
                                 "are in progress")
                      .arg(a->size)
                      .arg(service_.uploadBytes_)
                      .arg(config.maxUploadBytesInFlight);
    if (!refusal.isEmpty()) {
        sendPacket(DenyStream);
        closeGracefully(refusal);
        return;
    }
    QDir().mkpath(scratch_);
    incoming_ = std::make_unique<QFile>(QDir(scratch_).filePath(QStringLiteral("in.cmd")));
    if (!incoming_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        sendPacket(DenyStream);
        closeGracefully(QStringLiteral("refused: cannot write %1").arg(incoming_->fileName()));
        return;
    }
    reservedUpload_ = a->size;
    service_.uploadBytes_ += reservedUpload_;
    stage_ = Stage::Receiving;
    acceptIncomingStream(a->size, a->info);
}

void ServiceSession::onBlock(const QByteArray& payload) {
    if (stage_ != Stage::Receiving) {
        protocolViolation(QStringLiteral("Pachet de date neasteptat."));
        return;
    }
    if (!takeStreamBlock(payload))
        return;
    if (incoming_->write(payload) != payload.size()) {
        finish(QStringLiteral("dropped: cannot write the command file"));
        return;
    }
    if (!incomingStreamComplete()) {
        requestMoreData();
        return;
    }
    incoming_->close();
    sendPacket(StreamReceived);
    resetIncomingStream();
    runCommand();
}

void ServiceSession::runCommand() {
    stage_ = Stage::Working;
    const QString in = incoming_->fileName();
    incoming_.reset();
    ReplyPlan plan = service_.processor_.process(who_, in, scratch_);
    QFile::remove(in);
    releaseUpload();
    // The log names the reply's keys, never their values (codes, texts).
    QStringList keys;
    for (const QString& line : plan.lines) {
        const QString key = line.section(u' ', 0, 0);
        if (!keys.contains(key))
            keys << key;
    }
    outcome_ = QStringLiteral("answered %1").arg(keys.join(u','));
    const QString out = QDir(scratch_).filePath(QStringLiteral("out.cmd"));
    try {
        writeCommandFile(out, plan.lines, plan.attachments);
    } catch (const Error& e) {
        finish(QStringLiteral("dropped: ") + e.message());
        return;
    }
    reply_ = std::make_unique<QFile>(out);
    if (!reply_->open(QIODevice::ReadOnly) || reply_->size() > INT32_MAX) {
        finish(QStringLiteral("dropped: cannot read the reply file"));
        return;
    }
    stage_ = Stage::Replying;
    announceStream(reply_->size(), QStringLiteral("\"raspuns\""));
}

void ServiceSession::sendNextReplyBlock() {
    if (!reply_ || reply_->atEnd())
        return;
    try {
        sendStreamBlock(reply_.get(), transport::kStreamBlockSize);
    } catch (const Error& e) {
        finish(QStringLiteral("dropped: ") + e.message());
    }
}

} // namespace corvalis::service
