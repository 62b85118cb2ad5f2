// Packet framing of the stream transport: every message is Length (4 bytes),
// ID (4 bytes), payload (Length - 8 bytes), integers signed 32-bit little-endian.
// This module never sees a socket: bytes are fed in, whole packets come out.
// The layout is written up in FORMAT.md beside this file.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace corvalis::wire {

// Packet kinds.
enum PacketId : int32_t {
    NeedMoreData = 1,
    AnnounceStream = 2,
    DenyStream = 4,
    AcceptStream = 5,
    StopReceivingStream = 6,
    StopSendingStream = 7,
    MessageText = 8,
    Ping = 9,
    Pong = 10,
    Identification = 11,
    AskIdentification = 12,
    DisconnectAll = 13,
    DisconnectYou = 14,
    KickYouOut = 15,
    NameInUse = 16,
    NotLetIn = 17,
    Accepted = 18,
    StreamBlock = 19,
    StreamReceived = 20,
    NameList = 21,
    ClientJoin = 22,
    ClientLeave = 23,
    FromClient = 24,
};

inline constexpr int32_t kHeaderSize = 8;
// No packet of this protocol comes near it (stream blocks are 65535 bytes);
// a larger Length is a broken or hostile peer and must not make us allocate.
inline constexpr int32_t kMaxPacketLength = 64 * 1024 * 1024;

struct Packet {
    int32_t id = 0;
    QByteArray payload;
};

// Appends one packet to `out`.
void appendPacket(QByteArray& out, int32_t id, const char* data, qsizetype size);
QByteArray encodePacket(int32_t id, const QByteArray& payload = {});

void putInt32(QByteArray& out, int32_t value);
int32_t getInt32(const char* p);

// Collects bytes and hands out whole packets in arrival order. A Length below 8
// or above the limit (kMaxPacketLength unless set lower) is a protocol
// violation: the decoder stops for good (sticky error) and hands out nothing
// more; the caller drops the connection. The Length is judged as soon as the
// header is in, so a refused packet never has its payload held.
class PacketDecoder {
public:
    enum class Status { Ok, LengthTooSmall, LengthTooLarge };

    // The largest Length accepted from now on (8 ... kMaxPacketLength); a
    // packet already held whole but not yet taken is judged by it too.
    void setMaxLength(int32_t length);
    int32_t maxLength() const { return maxLength_; }

    void feed(const char* data, qsizetype size);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), bytes.size()); }
    // The same; when nothing is held, the bytes are taken over, not copied.
    void feed(QByteArray&& bytes);

    // The next complete packet, or nullopt when more bytes are needed or the
    // stream is broken (see status()).
    std::optional<Packet> next();

    Status status() const { return status_; }
    bool failed() const { return status_ != Status::Ok; }
    // The offending Length when failed().
    int64_t badLength() const { return badLength_; }
    // Bytes held that do not yet form a whole packet (or were not taken yet).
    qsizetype buffered() const { return buffer_.size() - pos_; }
    void clear();

private:
    QByteArray buffer_;
    qsizetype pos_ = 0;
    Status status_ = Status::Ok;
    int32_t maxLength_ = kMaxPacketLength;
    int64_t badLength_ = 0;
};

} // namespace corvalis::wire
