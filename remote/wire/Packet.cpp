/*
 * Turns packets into bytes and bytes back into packets. Encoding writes an 8-byte header, the
 * total Length and then the id, both little-endian, before the payload. PacketDecoder keeps
 * incoming bytes in one buffer with a read offset `pos_`, hands out whole packets from the front,
 * and stops for good on a Length outside 8 to maxLength_.
 */
#include "remote/wire/Packet.h"

#include <algorithm>
#include <cstring>

namespace corvalis::wire {

void putInt32(QByteArray& out, int32_t value) {
    // Going through uint32_t keeps the two's-complement bits, so -1 is written as four bytes of
    // 0xFF.
    auto u = static_cast<uint32_t>(value);
    char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF),
                 char((u >> 24) & 0xFF)};
    out.append(b, 4);
}

int32_t getInt32(const char* p) {
    // Reading through unsigned char keeps a byte above 127 from sign-extending into the higher
    // bits.
    auto b = reinterpret_cast<const unsigned char*>(p);
    uint32_t u =
        uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return static_cast<int32_t>(u);
}

void appendPacket(QByteArray& out, int32_t id, const char* data, qsizetype size) {
    out.reserve(out.size() + kHeaderSize + size);
    // The Length counts the header too: a 3-byte payload gives Length 11.
    putInt32(out, int32_t(kHeaderSize + size));
    putInt32(out, id);
    // The guard lets an empty payload come with a null data pointer.
    if (size > 0)
        out.append(data, size);
}

QByteArray encodePacket(int32_t id, const QByteArray& payload) {
    QByteArray out;
    appendPacket(out, id, payload.constData(), payload.size());
    return out;
}

void PacketDecoder::setMaxLength(int32_t length) {
    // Out-of-range requests are pulled into range: 4 becomes 8, and anything above
    // kMaxPacketLength becomes kMaxPacketLength.
    maxLength_ = std::clamp(length, kHeaderSize, kMaxPacketLength);
}

void PacketDecoder::feed(const char* data, qsizetype size) {
    if (failed() || size <= 0)
        return;
    // Drop what was handed out before growing, so the buffer holds at most one
    // partial packet plus the new bytes.
    if (pos_ > 0 && (pos_ == buffer_.size() || pos_ >= 65536)) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    buffer_.append(data, size);
}

void PacketDecoder::feed(QByteArray&& bytes) {
    if (failed() || bytes.isEmpty())
        return;
    // Only when every held byte has already been handed out may the new array replace the buffer;
    // otherwise a pending partial packet has to stay in front of the new bytes.
    if (pos_ < buffer_.size())
        return feed(bytes.constData(), bytes.size());
    buffer_ = std::move(bytes);
    pos_ = 0;
}

std::optional<Packet> PacketDecoder::next() {
    if (failed())
        return std::nullopt;
    qsizetype avail = buffer_.size() - pos_;
    if (avail < kHeaderSize)
        return std::nullopt;
    const char* p = buffer_.constData() + pos_;
    int32_t length = getInt32(p);
    // Judged from the header alone, before the payload is waited for; the buffer is dropped and
    // status_ stays non-Ok, so later feed and next calls do nothing until clear().
    if (length < kHeaderSize || length > maxLength_) {
        status_ = length < kHeaderSize ? Status::LengthTooSmall : Status::LengthTooLarge;
        badLength_ = length;
        buffer_.clear();
        pos_ = 0;
        return std::nullopt;
    }
    if (avail < length)
        return std::nullopt;
    Packet packet;
    packet.id = getInt32(p + 4);
    if (pos_ == 0 && length == buffer_.size()) {
        // The packet is all that is held (a stream block read whole): its
        // bytes become the payload as they are; dropping the header from the
        // front moves no bytes.
        packet.payload = std::move(buffer_);
        packet.payload.remove(0, kHeaderSize);
        buffer_ = QByteArray();
        return packet;
    }
    packet.payload = QByteArray(p + kHeaderSize, length - kHeaderSize);
    // Other packets may follow in the buffer, so the payload is copied out and the offset moves
    // past it; once everything is taken, the buffer is emptied.
    pos_ += length;
    if (pos_ == buffer_.size()) {
        buffer_.clear();
        pos_ = 0;
    }
    return packet;
}

void PacketDecoder::clear() {
    buffer_.clear();
    pos_ = 0;
    status_ = Status::Ok;
    badLength_ = 0;
}

} // namespace corvalis::wire
