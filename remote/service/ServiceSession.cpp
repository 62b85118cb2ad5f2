#include "remote/service/ServiceSession.h"

#include "core/Error.h"
#include "core/Helpers.h"
#include "remote/service/BackupService.h"
#include "remote/wire/Texts.h"

#include <QDebug>
#include <QDir>

namespace corvalis::service {

using namespace corvalis::wire;

ServiceSession::ServiceSession(BackupService& service, QTcpSocket* socket, quint64 number)
    : PacketSocket(&service), service_(service), number_(number) {
    ++service_.sessions_;
    scratch_ = QDir(service_.scratchFolder()).filePath(QStringLiteral("s%1").arg(number_));
    idle_.setSingleShot(true);
    idle_.setInterval(service_.config_.idleTimeoutMs);
    connect(&idle_, &QTimer::timeout, this, [this] { finish(); });
    idle_.start();
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    attachSocket(socket);
    sendPacket(AskIdentification);
}

ServiceSession::~ServiceSession() {
    --service_.sessions_;
    incoming_.reset();
    reply_.reset();
    if (!scratch_.isEmpty())
        DeleteFolderTree(scratch_);
}

void ServiceSession::finish() {
    if (finished_)
        return;
    finished_ = true;
    idle_.stop();
    dropSocket();
    deleteLater();
}

void ServiceSession::closeGracefully() {
    // The reply's last bytes must leave before the close.
    stage_ = Stage::Done;
    if (QTcpSocket* s = socket()) {
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState) {
            connect(s, &QTcpSocket::disconnected, this, [this] { finish(); });
            return;
        }
    }
    finish();
}

void ServiceSession::handlePeerClosed() {
    finish();
}

void ServiceSession::handleError(int, const QString&) {
    finish();
}

void ServiceSession::handlePacket(int32_t id, const QByteArray& payload) {
    if (finished_)
        return;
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
            closeGracefully();
        return;
    case DenyStream:
        if (stage_ == Stage::Replying)
            finish();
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
        closeGracefully();
        return;
    }
    who_ = {email.toLower(), password};
    stage_ = Stage::Identified;
    sendPacket(Accepted);
}

void ServiceSession::onAnnounce(const QByteArray& payload) {
    auto a = decodeStreamAnnounce(payload);
    if (stage_ != Stage::Identified || !a || a->size <= 0 ||
        a->size > service_.config_.maxCommandBytes) {
        sendPacket(DenyStream);
        closeGracefully();
        return;
    }
    QDir().mkpath(scratch_);
    incoming_ = std::make_unique<QFile>(QDir(scratch_).filePath(QStringLiteral("in.cmd")));
    if (!incoming_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "cannot write" << incoming_->fileName();
        sendPacket(DenyStream);
        closeGracefully();
        return;
    }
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
        finish();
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
    const QString out = QDir(scratch_).filePath(QStringLiteral("out.cmd"));
    try {
        writeCommandFile(out, plan.lines, plan.attachments);
    } catch (const Error& e) {
        qWarning().noquote() << e.message();
        finish();
        return;
    }
    reply_ = std::make_unique<QFile>(out);
    if (!reply_->open(QIODevice::ReadOnly) || reply_->size() > INT32_MAX) {
        finish();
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
    } catch (const Error&) {
        finish();
    }
}

} // namespace corvalis::service
