/*
 * The client side of a packet connection: it turns each incoming packet kind into a signal or a
 * direct reply (pong, identification, stream accept or deny), and can run over TLS checked against
 * a pinned SHA-256 certificate fingerprint. connectNow builds and attaches a socket and starts the
 * ping timer. disconnectNow is the one teardown path, used by the peer close, by errors, by the
 * server's disconnect packets and by host or port changes. The ping timer counts ticks that pass
 * without a Pong as timeouts.
 */
#include "remote/transport/StreamClient.h"

#include "core/Codec1250.h"
#include "core/Error.h"
#include "remote/transport/SocketErrors.h"
#include "remote/wire/Texts.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QMetaMethod>
#include <QSslSocket>

namespace corvalis::transport {

using namespace corvalis::wire;

StreamClient::StreamClient(QObject* parent) : PacketSocket(parent) {
    pingTimer_.setInterval(int(maxPing_));
    connect(&pingTimer_, &QTimer::timeout, this, &StreamClient::pingTick);
}

StreamClient::~StreamClient() {
    // Keeps disconnectNow from emitting disconnected and handlePeerClosed from reconnecting while
    // the object is being destroyed.
    destroying_ = true;
    disconnectNow(false);
}

void StreamClient::setHost(const QString& host) {
    if (host == host_)
        return;
    if (!connected_) {
        host_ = host;
        return;
    }
    if (!allowChangeHostAndPortOnConnection)
        throw Error(QStringLiteral("Can not change the Host while connected"));
    // connected_ is false after this, so setConnected(true) below runs connectNow with the new
    // host.
    disconnectNow(true);
    host_ = host;
    setConnected(true);
}

void StreamClient::setPort(quint16 port) {
    if (port == port_)
        return;
    if (!connected_) {
        port_ = port;
        return;
    }
    if (!allowChangeHostAndPortOnConnection)
        throw Error(QStringLiteral("Can not change the Port while connected"));
    disconnectNow(true);
    port_ = port;
    setConnected(true);
}

void StreamClient::setMaxPing(quint32 ms) {
    maxPing_ = ms;
    // QTimer takes an int, so large values are clamped: 3000000000 ms becomes 2147483647.
    pingTimer_.setInterval(int(std::min<quint32>(ms, INT32_MAX)));
}

void StreamClient::setConnected(bool on) {
    if (on && !connected_)
        connectNow();
    else if (!on && connected_)
        disconnectNow(true);
}

void StreamClient::connectNow() {
    // Throws before any state changes, so a failed call leaves the client disconnected.
    if (room.isEmpty() || userName.isEmpty())
        throw Error(QStringLiteral("Room and username must be specified before connecting!"));
    resetIncomingStream();
    pingOutstanding_ = false;
    timeoutCount_ = 0;
    QSslSocket* ssl = tls_ ? new QSslSocket(this) : nullptr;
    QTcpSocket* s = ssl ? ssl : new QTcpSocket(this);
    // Small packets (pings, acknowledgements) must not wait for Nagle's timer.
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // attachSocket drops any earlier socket first.
    attachSocket(s);
    // Set as soon as connecting starts; the connected signal comes later from handleConnected.
    connected_ = true;
    // Pings run during the connect too; their bytes wait in the socket buffer until the connection
    // is up.
    pingTimer_.start();
    if (!ssl) {
        s->connectToHost(host_, port_);
        return;
    }
    ssl->setProtocol(QSsl::TlsV1_2OrLater);
    ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
    connect(ssl, &QSslSocket::sslErrors, this, &StreamClient::onTlsErrors);
    // Runs after the handshake, so the pin is checked even when the system trusted the chain and
    // no sslErrors came.
    connect(ssl, &QSslSocket::encrypted, this, [this] {
        // A pinned certificate is the rule even where the system would trust another.
        if (!pinMatches())
            failTls(QStringLiteral("the certificate is not the pinned one"));
    });
    ssl->connectToHostEncrypted(host_, port_);
}

void StreamClient::setTls(bool on, const QByteArray& pinSha256) {
    tls_ = on;
    pin_ = pinSha256;
}

bool StreamClient::pinMatches() const {
    // No pin: any certificate the handshake accepted passes.
    if (pin_.isEmpty())
        return true;
    auto* ssl = qobject_cast<QSslSocket*>(socket());
    // digest returns raw bytes, so pin_ must hold the 32 raw hash bytes, not hex text.
    return ssl && !ssl->peerCertificate().isNull() &&
           ssl->peerCertificate().digest(QCryptographicHash::Sha256) == pin_;
}

void StreamClient::onTlsErrors(const QList<QSslError>& errors) {
    auto* ssl = qobject_cast<QSslSocket*>(socket());
    if (!ssl)
        return;
    // With a pin, the certificate's own fingerprint vouches for it (a
    // self-signed certificate is the usual case); without one, nothing does.
    if (!pin_.isEmpty() && pinMatches()) {
        // Ignoring the errors inside the sslErrors handler lets the handshake go on.
        ssl->ignoreSslErrors(errors);
        return;
    }
    // Only the first error's text is logged.
    failTls(errors.isEmpty() ? QString() : errors.first().errorString());
}

void StreamClient::failTls(const QString& why) {
    if (!why.isEmpty())
        qWarning().noquote() << "transport: TLS:" << why;
    dropSocket();
    handleError(kTlsUntrusted, socketErrorText(kTlsUntrusted));
}

void StreamClient::disconnectNow(bool notify) {
    // Repeated calls are harmless: disconnected is emitted only on the call that finds connected_
    // true.
    resetIncomingStream();
    pingTimer_.stop();
    pingOutstanding_ = false;
    dropSocket();
    const bool was = connected_;
    connected_ = false;
    if (was && notify && !destroying_)
        emit disconnected();
}

// For a QSslSocket, Qt signals connected when TCP is up, before the handshake and the pin check.
void StreamClient::handleConnected() {
    if (QTcpSocket* s = socket())
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit connected();
}

// Example with 5000 ms and no Pong: at 5 s the ping is marked outstanding, at 10 s timeoutCount_
// is 1, at 15 s it is 2; each Pong clears both.
void StreamClient::pingTick() {
    sendPacket(Ping);
    if (!pingOutstanding_) {
        pingOutstanding_ = true;
        return;
    }
    ++timeoutCount_;
    emit timeOut();
}

void StreamClient::handlePeerClosed() {
    // Only a close by the peer reconnects; handleError does not.
    disconnectNow(true);
    if (autoTryReconnect && !destroying_)
        setConnected(true);
}

void StreamClient::handleError(int code, const QString& text) {
    // Read before disconnectNow, which drops the socket.
    const int fd = socket() ? int(socket()->socketDescriptor()) : -1;
    disconnectNow(true);
    // With no receiver the error is only logged.
    if (isSignalConnected(QMetaMethod::fromSignal(&StreamClient::errorOccurred)))
        emit errorOccurred(fd, code, text);
    else
        qWarning().noquote() << "transport:" << code << text;
}

void StreamClient::handlePacket(int32_t id, const QByteArray& payload) {
    switch (id) {
    case NeedMoreData:
        emit serverNeedMoreData();
        break;
    case AnnounceStream: {
        auto a = decodeStreamAnnounce(payload);
        if (!a || a->size < 0) {
            protocolViolation(QStringLiteral("Anunt de transfer invalid."));
            return;
        }
        bool accept = false;
        // A receiver must set accept during the emit; with none it stays false and the stream is
        // denied.
        emit newStreamComing(a->size, a->info, &accept);
        // A receiver may have disconnected the client inside the signal.
        if (!hasSocket())
            return;
        if (!accept) {
            sendPacket(DenyStream);
            return;
        }
        acceptIncomingStream(a->size, a->info);
        // No blocks follow an empty stream, so it completes and is acknowledged here.
        if (a->size == 0) {
            emit streamReceived(0, a->info);
            sendPacket(StreamReceived);
        }
        break;
    }
    case DenyStream:
        emit serverDenyStream();
        break;
    case AcceptStream:
        emit serverAcceptStream();
        break;
    case StopReceivingStream:
        emit serverStopReceivingStream();
        break;
    case StopSendingStream:
        emit serverStopSendingStream();
        break;
    case MessageText:
        emit messageCome(cp1250::decode(payload));
        break;
    case Ping:
        sendPacket(Pong);
        break;
    case Pong:
        pingOutstanding_ = false;
        timeoutCount_ = 0;
        emit serverPong();
        break;
    case Identification:
        break;
    case AskIdentification:
        sendPacket(Identification, encodeIdentification(userName, room));
        break;
    // Each server-ended connection disconnects first, so disconnected is emitted before the
    // specific signal and receivers see the client already down.
    case DisconnectAll:
        disconnectNow(true);
        emit serverDisconnectAll();
        break;
    case DisconnectYou:
        disconnectNow(true);
        emit serverDisconnectYou();
        break;
    case KickYouOut:
        disconnectNow(true);
        emit serverKickYouOut();
        break;
    case NameInUse:
        disconnectNow(true);
        emit serverNameInUse();
        break;
    case NotLetIn:
        disconnectNow(true);
        emit serverNotLetIn();
        break;
    case Accepted:
        emit serverAccept();
        break;
    case StreamBlock: {
        // On false the error path has already run and the socket is gone.
        if (!takeStreamBlock(payload))
            return;
        emit packetCome(payload);
        // A receiver of packetCome may have disconnected the client.
        if (!hasSocket())
            return;
        if (incomingStreamComplete()) {
            const qint64 size = receivedCount();
            const QString info = streamInfo();
            // Reset before the signal, so a receiver can take a new announce; StreamReceived is
            // sent afterwards.
            resetIncomingStream();
            emit streamReceived(size, info);
            sendPacket(StreamReceived);
        }
        break;
    }
    case StreamReceived:
        emit serverReceivedStream();
        break;
    case NameList:
        // Names are separated by CRLF; empty entries are dropped.
        emit nameListReceived(
            cp1250::decode(payload).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
        break;
    case ClientJoin:
        emit clientJoin(cp1250::decode(payload));
        break;
    case ClientLeave:
        emit clientLeave(cp1250::decode(payload));
        break;
    case FromClient: {
        // data, name, length of the name (last 4 bytes)
        if (payload.size() < 4) {
            emit unknownPacketId(payload, id);
            break;
        }
        // Example: a 10-byte payload ending in length 3 gives dataLen 3: data is bytes 0-2, the
        // name bytes 3-5, the length bytes 6-9.
        const int32_t n = getInt32(payload.constData() + payload.size() - 4);
        // A name length outside 0 to size-4 does not fit, so the packet goes out as unknown.
        if (n < 0 || n > payload.size() - 4) {
            emit unknownPacketId(payload, id);
            break;
        }
        const qsizetype dataLen = payload.size() - 4 - n;
        emit packetFromClient(cp1250::decode(payload.mid(dataLen, n)), payload.left(dataLen));
        break;
    }
    default:
        // Unknown ids go to receivers unchanged; the connection stays open.
        emit unknownPacketId(payload, id);
        break;
    }
}

} // namespace corvalis::transport
