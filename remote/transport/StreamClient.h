// The client side of the stream transport: connects to a service, answers its
// identification request with UserName and Room, pings it every MaxPing
// milliseconds and reports every packet kind as a signal (the names follow the
// packet table in remote/wire/FORMAT.md).
//
// Every failure runs one error path: the client disconnects first, then emits
// errorOccurred with the Windows Sockets code and text (or kProtocolViolation
// and a Romanian text when the peer broke the protocol). No exception ever
// leaves an event handler; with nobody listening the error is only logged.
#pragma once

#include "remote/transport/PacketSocket.h"

#include <QSslError>
#include <QStringList>
#include <QTimer>

namespace corvalis::transport {

class StreamClient : public PacketSocket {
    Q_OBJECT
public:
    explicit StreamClient(QObject* parent = nullptr);
    ~StreamClient() override;

    QString host() const { return host_; }
    quint16 port() const { return port_; }
    // Changing either while connected raises Error, unless
    // allowChangeHostAndPortOnConnection is set: then it reconnects.
    void setHost(const QString& host);
    void setPort(quint16 port);
    bool allowChangeHostAndPortOnConnection = false;
    bool autoTryReconnect = false;

    QString userName;
    QString room;

    quint32 maxPing() const { return maxPing_; }
    void setMaxPing(quint32 ms);
    int timeoutCount() const { return timeoutCount_; }

    bool isConnected() const { return connected_; }

    // TLS for the next connections: the service must show a certificate that
    // the system's store trusts for the host or, with `pinSha256` (the 32
    // bytes of its SHA-256), exactly that certificate. A failure is the error
    // kTlsUntrusted; there is never a fallback to plain.
    void setTls(bool on, const QByteArray& pinSha256 = {});
    bool tls() const { return tls_; }
    // true: connect (raises Error when Room or UserName is empty); false: disconnect.
    void setConnected(bool on);

signals:
    void connected();
    void disconnected();
    void serverAccept();
    void serverAcceptStream();
    void serverDenyStream();
    void serverDisconnectAll();
    void serverDisconnectYou();
    void serverKickYouOut();
    void serverNameInUse();
    void serverNeedMoreData();
    void serverNotLetIn();
    void serverPong();
    void serverReceivedStream();
    void serverStopReceivingStream();
    void serverStopSendingStream();
    void timeOut();
    void errorOccurred(int socket, int code, const QString& message);
    void messageCome(const QString& message);
    void nameListReceived(const QStringList& names);
    // Set *accept to take the stream; it stays false otherwise.
    void newStreamComing(qint64 size, const QString& info, bool* accept);
    void packetCome(const QByteArray& data);
    void packetFromClient(const QString& name, const QByteArray& data);
    void streamReceived(qint64 size, const QString& info);
    void clientJoin(const QString& name);
    void clientLeave(const QString& name);
    void unknownPacketId(const QByteArray& data, int id);

protected:
    void handlePacket(int32_t id, const QByteArray& payload) override;
    void handlePeerClosed() override;
    void handleError(int code, const QString& text) override;
    void handleConnected() override;

private:
    void connectNow();
    void disconnectNow(bool notify);
    void pingTick();
    void onTlsErrors(const QList<QSslError>& errors);
    bool pinMatches() const;
    void failTls(const QString& why);

    QString host_;
    quint16 port_ = 0;
    quint32 maxPing_ = 1000;
    bool connected_ = false;
    bool destroying_ = false;
    bool pingOutstanding_ = false;
    int timeoutCount_ = 0;
    QTimer pingTimer_;
    bool tls_ = false;
    QByteArray pin_;
};

} // namespace corvalis::transport
