/*
 * Encodes and decodes the texts inside packet payloads. appendSerialisedText and
 * readSerialisedText handle the tagged form, and an identification payload is just two tagged
 * texts in a row. A stream announce payload is a 4-byte size followed by Windows-1250 text that
 * runs to the end of the payload.
 */
#include "remote/wire/Texts.h"

#include "core/Codec1250.h"
#include "remote/wire/Packet.h"

#include <QStringDecoder>

namespace corvalis::wire {

namespace {
bool isAscii(const QString& text) {
    // Tests UTF-16 code units, so any non-ASCII character, surrogate pairs included, sends the
    // text to the UTF-8 form.
    for (QChar c : text)
        if (c.unicode() > 127)
            return false;
    return true;
}
} // namespace

void appendSerialisedText(QByteArray& out, const QString& text) {
    if (isAscii(text)) {
        // For pure ASCII the Latin-1 bytes are the same bytes. Example: "ab" becomes 6, 2, 'a',
        // 'b'.
        QByteArray bytes = text.toLatin1();
        if (bytes.size() < 256) {
            out.append(char(6));
            out.append(char(bytes.size()));
        } else {
            out.append(char(12));
            putInt32(out, int32_t(bytes.size()));
        }
        out.append(bytes);
        return;
    }
    QByteArray utf8 = text.toUtf8();
    out.append(char(20));
    putInt32(out, int32_t(utf8.size()));
    out.append(utf8);
}

std::optional<QString> readSerialisedText(const QByteArray& bytes, qsizetype& pos) {
    if (pos >= bytes.size())
        return std::nullopt;
    const auto tag = static_cast<unsigned char>(bytes[pos]);
    // `pos` is written only on success, so a failed read leaves it where it was.
    qsizetype at = pos + 1;
    int64_t length = 0;
    if (tag == 6) {
        if (at + 1 > bytes.size())
            return std::nullopt;
        length = static_cast<unsigned char>(bytes[at]);
        at += 1;
    } else if (tag == 12 || tag == 20) {
        if (at + 4 > bytes.size())
            return std::nullopt;
        length = getInt32(bytes.constData() + at);
        at += 4;
    } else {
        return std::nullopt;
    }
    // The 4-byte length is signed, so a negative value is refused; comparing it with the bytes
    // left, instead of adding it to `at`, cannot overflow.
    if (length < 0 || length > bytes.size() - at)
        return std::nullopt;
    QByteArray raw = bytes.mid(at, length);
    QString text;
    if (tag == 20) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8.decode(raw);
        if (utf8.hasError())
            return std::nullopt;
    } else {
        // A text under an ASCII tag that holds a byte above 127 is refused rather than read as
        // Latin-1.
        for (char c : raw)
            if (static_cast<unsigned char>(c) > 127)
                return std::nullopt;
        text = QString::fromLatin1(raw);
    }
    pos = at + length;
    return text;
}

QByteArray encodeIdentification(const QString& userName, const QString& room) {
    QByteArray out;
    appendSerialisedText(out, userName);
    appendSerialisedText(out, room);
    return out;
}

std::optional<IdentificationPayload> decodeIdentification(const QByteArray& payload) {
    qsizetype pos = 0;
    auto user = readSerialisedText(payload, pos);
    if (!user)
        return std::nullopt;
    auto room = readSerialisedText(payload, pos);
    // Bytes left over after the second text make the payload invalid.
    if (!room || pos != payload.size())
        return std::nullopt;
    return IdentificationPayload{*user, *room};
}

QByteArray encodeStreamAnnounce(int32_t size, const QString& info) {
    QByteArray out;
    putInt32(out, size);
    out.append(cp1250::encode(info));
    return out;
}

std::optional<StreamAnnounce> decodeStreamAnnounce(const QByteArray& payload) {
    if (payload.size() < 4)
        return std::nullopt;
    return StreamAnnounce{
        getInt32(payload.constData()),
        cp1250::decode(std::string_view(payload.constData() + 4, size_t(payload.size() - 4)))};
}

} // namespace corvalis::wire
