// Builds small dBase files in memory in the conventions of other programs, so
// tests can read them and then break them on purpose.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstring>

namespace corvalis::test {

struct FieldSpec {
    const char* name;
    char type;
    int length;
    int decimals = 0;
};

struct DbfSpec {
    unsigned char version = 0x03;
    bool level7 = false; // dBase 7: 68-byte header start, 48-byte descriptors
    int backlink = 0;    // Visual FoxPro: 263 bytes after the terminator
    bool endMark = true;
    long long countOverride = -1;
    unsigned char languageDriver = 0x57;
};

// `rows`: each row is the flag byte followed by the field bytes, already padded.
inline QByteArray buildDbf(const DbfSpec& spec, const QList<FieldSpec>& fields,
                           const QList<QByteArray>& rows) {
    const int descStart = spec.level7 ? 68 : 32;
    const int descSize = spec.level7 ? 48 : 32;
    const int headerLength = descStart + descSize * int(fields.size()) + 1 + spec.backlink;
    int recordLength = 1;
    for (const auto& f : fields)
        recordLength += f.length;
    QByteArray h(headerLength, '\0');
    h[0] = char(spec.version);
    h[1] = char(124);
    h[2] = 12;
    h[3] = 1;
    const long long count = spec.countOverride >= 0 ? spec.countOverride : rows.size();
    for (int i = 0; i < 4; ++i)
        h[4 + i] = char((count >> (8 * i)) & 0xFF);
    h[8] = char(headerLength & 0xFF);
    h[9] = char(headerLength >> 8);
    h[10] = char(recordLength & 0xFF);
    h[11] = char(recordLength >> 8);
    h[29] = char(spec.languageDriver);
    if (spec.level7)
        std::memcpy(h.data() + 32, "DBWINUS0", 8);
    int at = descStart;
    for (const auto& f : fields) {
        std::memcpy(h.data() + at, f.name, std::strlen(f.name));
        const int nameLen = spec.level7 ? 32 : 11;
        h[at + nameLen] = f.type;
        h[at + nameLen + (spec.level7 ? 1 : 5)] = char(f.length);
        h[at + nameLen + (spec.level7 ? 2 : 6)] = char(f.decimals);
        at += descSize;
    }
    h[at] = 0x0D;
    QByteArray file = h;
    for (const auto& r : rows)
        file += r;
    if (spec.endMark)
        file += char(0x1A);
    return file;
}

// Blank-padded text (left-aligned) or number (right-aligned).
inline QByteArray padText(const char* s, int width) {
    return QByteArray(s).leftJustified(width, ' ', true);
}
inline QByteArray padNumber(const char* s, int width) {
    return QByteArray(s).rightJustified(width, ' ', true);
}

} // namespace corvalis::test
