#include "remote/transport/PacketSocket.h"

#include "core/Error.h"
#include "remote/transport/SocketErrors.h"
#include "remote/wire/Texts.h"

#include <QIODevice>

namespace corvalis::transport {

PacketSocket::PacketSocket(QObject* parent) : QObject(parent) {}

PacketSocket::~PacketSocket() {
    dropSocket();
}

void PacketSocket::attachSocket(QTcpSocket* socket) {
    dropSocket();
    socket_ = socket;
    socket_->setParent(this);
    decoder_.clear();
    connect(socket_, &QTcpSocket::readyRead, this, &PacketSocket::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &PacketSocket::onDisconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, &PacketSocket::onSocketError);
    connect(socket_, &QTcpSocket::connected, this, [this] { handleConnected(); });
}

void PacketSocket::dropSocket() {
    if (!socket_)
        return;
    QTcpSocket* s = socket_;
    socket_ = nullptr;
    s->disconnect(this);
    s->abort();
    s->deleteLater();
    decoder_.clear();
    closePending_ = false;
}

void PacketSocket::sendPacket(int32_t id, const char* data, qsizetype size) {
    if (!socket_)
        return;
    QByteArray packet;
    wire::appendPacket(packet, id, data, size);
    socket_->write(packet);
    flushNow();
}

void PacketSocket::sendPacket(int32_t id, const QByteArray& payload) {
    sendPacket(id, payload.constData(), payload.size());
}

void PacketSocket::announceStream(qint64 size, const QString& info) {
    sendPacket(wire::AnnounceStream, wire::encodeStreamAnnounce(int32_t(size), info));
}

qint64 PacketSocket::sendStreamBlock(QIODevice* stream, qint64 blockSize) {
    if (!socket_ || !stream)
        return 0;
    const qint64 size = stream->size();
    const qint64 pos = stream->pos();
    if (!stream->isReadable() || size < 0 || pos < 0)
        throw Error(QStringLiteral("Error, invalid stream while trying to send!"));
    const qint64 length = std::min(blockSize, size - pos);
    if (length <= 0)
        throw Error(QStringLiteral(
            "Error while sending stream! Stream position is in the end of the stream!"));
    // Header and block go out in one write, read straight into the packet.
    // Its buffer serves the next block too once the socket has handed the
    // bytes to the system (then it is ours alone again): no allocation, no
    // fresh pages to fault in, per block.
    QByteArray& packet = sendBuffer_;
    if (!packet.isDetached())
        packet = QByteArray();
    packet.resize(wire::kHeaderSize + length);
    const qint64 got = stream->read(packet.data() + wire::kHeaderSize, length);
    if (got <= 0)
        throw Error(QStringLiteral("Error, invalid stream while trying to send!"));
    packet.resize(wire::kHeaderSize + got);
    QByteArray header;
    wire::putInt32(header, int32_t(wire::kHeaderSize + got));
    wire::putInt32(header, wire::StreamBlock);
    std::copy(header.cbegin(), header.cend(), packet.begin());
    socket_->write(packet);
    flushNow();
    return got;
}

void PacketSocket::flushNow() {
    // Hand the bytes to the system now rather than on the next loop pass: with
    // one acknowledgement per block every pass saved is throughput. flush()
    // never blocks; what the system does not take stays buffered. While the
    // connect is still running the bytes wait in the buffer.
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState)
        socket_->flush();
}

void PacketSocket::resetIncomingStream() {
    receivedCount_ = 0;
    expectedSize_ = 0;
    streamInfo_.clear();
    streamAccepted_ = false;
}

void PacketSocket::acceptIncomingStream(qint64 size, const QString& info) {
    receivedCount_ = 0;
    expectedSize_ = size;
    streamInfo_ = info;
    streamAccepted_ = true;
    sendPacket(wire::AcceptStream);
}

bool PacketSocket::takeStreamBlock(const QByteArray& block) {
    if (!streamAccepted_) {
        protocolViolation(QStringLiteral("Pachet de date primit fara un transfer anuntat."));
        return false;
    }
    if (block.size() > expectedSize_ - receivedCount_) {
        protocolViolation(
            QStringLiteral("Transferul primit depaseste marimea anuntata (%1 octeti).")
                .arg(expectedSize_));
        return false;
    }
    receivedCount_ += block.size();
    return true;
}

void PacketSocket::protocolViolation(const QString& text) {
    dropSocket();
    handleError(kProtocolViolation, text);
}

void PacketSocket::onReadyRead() {
    if (!socket_)
        return;
    decoder_.feed(socket_->readAll());
    // A handler may let events run (a nested loop); bytes that arrive then are
    // only appended here and handled by the dispatch loop already running, in order.
    if (!dispatching_)
        dispatch();
}

void PacketSocket::dispatch() {
    QPointer<PacketSocket> self(this);
    dispatching_ = true;
    for (;;) {
        auto packet = decoder_.next();
        if (!packet) {
            if (decoder_.failed()) {
                const auto length = decoder_.badLength();
                dispatching_ = false;
                protocolViolation(
                    QStringLiteral("Pachet invalid primit (lungime %1); conexiunea a fost inchisa.")
                        .arg(length));
                return;
            }
            break;
        }
        handlePacket(packet->id, packet->payload);
        if (!self)
            return;
        if (!socket_)
            break;
    }
    dispatching_ = false;
    if (closePending_ && socket_) {
        closePending_ = false;
        dropSocket();
        handlePeerClosed();
    }
}

void PacketSocket::onDisconnected() {
    if (!socket_)
        return;
    if (dispatching_) {
        // Handled once the packets before the close are handled.
        closePending_ = true;
        return;
    }
    // Bytes that came with the close are handled before the close itself.
    QPointer<PacketSocket> self(this);
    if (socket_->bytesAvailable() > 0) {
        onReadyRead();
        if (!self || !socket_)
            return;
    }
    dropSocket();
    handlePeerClosed();
}

void PacketSocket::onSocketError(QAbstractSocket::SocketError error) {
    if (!socket_)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // A close by the peer; `disconnected` follows or has come.
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
        return;
    }
    const int code = socketErrorCode(error);
    dropSocket();
    handleError(code, socketErrorText(code));
}

} // namespace corvalis::transport
