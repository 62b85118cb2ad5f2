// Texts inside packet payloads.
//
// Plain payload texts (stream info, messages, names) are Windows-1250 bytes
// without length or terminator. The identification (packet 11) carries two
// serialised texts, each a tag byte and a length:
//   6  len(1 byte)  ASCII bytes          pure ASCII, shorter than 256
//   12 len(4 bytes) ASCII bytes          pure ASCII, 256 or longer
//   20 len(4 bytes) UTF-8 bytes          anything outside ASCII
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace corvalis::wire {

// Appends the serialised form of `text`.
void appendSerialisedText(QByteArray& out, const QString& text);

// Reads one serialised text at `pos` and advances it; nullopt when the bytes
// are not a whole serialised text (unknown tag, length past the end, bad UTF-8).
std::optional<QString> readSerialisedText(const QByteArray& bytes, qsizetype& pos);

struct IdentificationPayload {
    QString userName;
    QString room;
};
QByteArray encodeIdentification(const QString& userName, const QString& room);
// nullopt when the payload is not exactly two serialised texts.
std::optional<IdentificationPayload> decodeIdentification(const QByteArray& payload);

// Payload of packet 2: size (4 bytes) then the info text in Windows-1250.
// Raises corvalis::Error when the info text cannot be written in Windows-1250.
QByteArray encodeStreamAnnounce(int32_t size, const QString& info);
struct StreamAnnounce {
    int32_t size = 0;
    QString info;
};
// nullopt when shorter than 4 bytes.
std::optional<StreamAnnounce> decodeStreamAnnounce(const QByteArray& payload);

} // namespace corvalis::wire
