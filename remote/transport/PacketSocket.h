// One TCP connection that carries packets: it moves bytes between a QTcpSocket
// and the packet decoder, sends packets, keeps the state of an incoming stream
// and turns socket and protocol failures into one error path. It runs on the
// event loop of its thread and never blocks: Qt's socket write buffer holds
// unsent bytes and drains them when the socket is writable, which replaces a
// polling retry timer.
//
// What a packet means is left to the subclass: the client of the remote backup
// service (StreamClient) and the service's side of a connection react
// differently to the same kinds.
#pragma once

#include "remote/wire/Packet.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

class QIODevice;

namespace corvalis::transport {

inline constexpr qint64 kStreamBlockSize = 65535;

class PacketSocket : public QObject {
    Q_OBJECT
public:
    explicit PacketSocket(QObject* parent = nullptr);
    ~PacketSocket() override;

    // True while a socket is attached (connecting or connected).
    bool hasSocket() const { return socket_ != nullptr; }
    QTcpSocket* socket() const { return socket_; }

    // Appends a packet to the send buffer; does nothing without a socket.
    void sendPacket(int32_t id, const QByteArray& payload = {});
    void sendPacket(int32_t id, const char* data, qsizetype size);

    // Packet 2 with the size and the info text (Windows-1250; raises Error for
    // a text that has no form there).
    void announceStream(qint64 size, const QString& info);

    // Sends packet 19 with the next block of `stream` (at most `blockSize`
    // bytes from its position) and advances the position. Does nothing
    // without a socket or stream; raises Error with the transport's texts when
    // the stream cannot be read or is at its end. Returns the block's length.
    qint64 sendStreamBlock(QIODevice* stream, qint64 blockSize = kStreamBlockSize);

    // Packet 1: the next block, please.
    void requestMoreData() { sendPacket(wire::NeedMoreData); }

    // Incoming stream state.
    qint64 receivedCount() const { return receivedCount_; }
    qint64 expectedSize() const { return expectedSize_; }
    QString streamInfo() const { return streamInfo_; }
    void resetIncomingStream();

protected:
    // Takes ownership of `socket` and starts listening to it.
    void attachSocket(QTcpSocket* socket);
    // Detaches, aborts and frees the socket (abortive close); no signals.
    void dropSocket();

    // A whole packet arrived. The object may be deleted or the socket dropped
    // inside; dispatch stops then.
    virtual void handlePacket(int32_t id, const QByteArray& payload) = 0;
    // The peer closed the connection (every byte before the close was handled).
    virtual void handlePeerClosed() = 0;
    // A socket error or a protocol violation (code kProtocolViolation).
    virtual void handleError(int code, const QString& text) = 0;
    virtual void handleConnected() {}

    // For subclasses: the stream announced with `size` was accepted (packet 5
    // goes out). A size of 0 completes at once.
    void acceptIncomingStream(qint64 size, const QString& info);
    // Takes a stream block: false (and the error path has run) when no
    // stream was accepted or the block passes the announced size.
    bool takeStreamBlock(const QByteArray& block);
    bool incomingStreamComplete() const {
        return streamAccepted_ && receivedCount_ >= expectedSize_;
    }
    void protocolViolation(const QString& text);
    // The largest packet (header included) taken from the peer from now on;
    // a larger Length is a protocol violation. Kept across attachSocket.
    void setPacketLimit(int32_t length) { decoder_.setMaxLength(length); }

private:
    void onReadyRead();
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void dispatch();
    void flushNow();

    QTcpSocket* socket_ = nullptr;
    wire::PacketDecoder decoder_;
    QByteArray sendBuffer_; // the last stream block sent, reused for the next
    bool dispatching_ = false;
    bool closePending_ = false;
    qint64 receivedCount_ = 0;
    qint64 expectedSize_ = 0;
    QString streamInfo_;
    bool streamAccepted_ = false;
};

} // namespace corvalis::transport
