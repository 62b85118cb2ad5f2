// Windows-1250, the code page of every text shared with other installations:
// dBase tables, settings files, archive entry names, command and reply files,
// packet texts. Inside the program texts are QString; convert only at those edges.
//
// Comma-below Ș ș Ț ț have no Windows-1250 form; they are stored as the cedilla
// letters Ş ş Ţ ţ, which every installation shows as the same Romanian letters.
// Any other character without a Windows-1250 form is refused with an Error,
// never replaced by '?'.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>

namespace corvalis::cp1250 {

// Decodes Windows-1250 bytes. Every byte has a meaning, so this never fails.
QString decode(std::string_view bytes);
inline QString decode(const QByteArray& bytes) {
    return decode(std::string_view(bytes.constData(), size_t(bytes.size())));
}
QChar decodeByte(unsigned char byte);

// Encodes to Windows-1250; the first character that has no form there is put
// into `bad` (when given) and nullopt is returned.
std::optional<QByteArray> tryEncode(const QString& text, QChar* bad = nullptr);

// Encodes to Windows-1250 or raises an Error naming the character.
QByteArray encode(const QString& text);

// The byte for one character, or nullopt.
std::optional<unsigned char> encodeChar(QChar c);

// True when every character of `text` can be stored.
bool canEncode(const QString& text);

} // namespace corvalis::cp1250
