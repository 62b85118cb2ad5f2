/*
 * Opens a dBase table through a raw POSIX descriptor, checks its header and field descriptors, and
 * exposes each record as a fixed-length byte row that decode and encode turn into and out of
 * Value. All reads go through readAt, a pread loop, and scan uses it in chunks. Writes go through
 * writeAt. When a Transaction is attached, protect hands it the record indexes before any
 * overwrite, and append leaves the header's count to the change. Without a change, touchHeader
 * stamps the date and count directly. Numbers travel as ten-thousandths: parseRaw and formatAmount
 * convert decimal text and round half away from zero.
 */
#include "dbf/DbfFile.h"

#include "core/Clock.h"
#include "core/Codec1250.h"
#include "core/Dates.h"
#include "core/Error.h"
#include "core/SafeWrite.h"
#include "dbf/Journal.h"
#include "dbf/TableLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalis::engine {
namespace {

// Bounds each scan read: with a 300-byte record, (1 << 20) / 300 gives 3495 records per pread
// batch.
constexpr qint64 kChunkBytes = 1 << 20;
constexpr unsigned char kLanguageDriver1250 = 0xC8;

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
unsigned u16(const unsigned char* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}
// Little-endian 32-bit read, used for the header's record count at byte 4 and for level-III
// integer fields.
quint32 u32(const unsigned char* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
// Little-endian writers, the inverse of u16 and u32.
void put16(char* p, unsigned v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
void put32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

// Version bytes of the dBase family we read (III, IV, 5, 7, FoxPro and
// Visual FoxPro flavours). Anything else is not a table of ours to open.
bool knownVersion(unsigned char v) {
    switch (v) {
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x07:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x7B:
    case 0x83:
    case 0x87:
    case 0x8B:
    case 0x8C:
    case 0xCB:
    case 0xE5:
    case 0xF5:
    case 0xFB:
        return true;
    default:
        return false;
    }
}

// Treats NUL like a space, and a zero-length span counts as blank.
bool isBlank(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\0')
            return false;
    return true;
}

// "[sign]digits[.digits][E[sign]digits]": a number, whatever its size.
bool looksNumeric(const QByteArray& t) {
    // `digits` counts both integer and fraction digits, so ".5" and "5." pass while "-" or "."
    // alone fail.
    qsizetype i = 0, digits = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        ++i;
    for (; i < t.size() && std::isdigit(uchar(t[i])); ++i)
        ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && std::isdigit(uchar(t[i])); ++i)
            ++digits;
    if (digits == 0)
        return false;
    // An exponent needs at least one digit, so "1E" and "1E+" are false.
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+'))
            ++i;
        const qsizetype from = i;
        while (i < t.size() && std::isdigit(uchar(t[i])))
            ++i;
        if (i == from)
            return false;
    }
    // Any trailing character, such as a space or a letter, makes the text non-numeric.
    return i == t.size();
}

// Plain "[-]digits[.digits]" (blanks around) to ten-thousandths, rounding
// half away from zero past the fourth decimal. False for anything else.
bool parseRaw(const char* p, int n, int64_t* out) {
    // Leading and trailing blanks or NULs are skipped, so a right-aligned field like "   12.50"
    // parses.
    int i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\0'))
        ++i;
    int end = n;
    while (end > i && (p[end - 1] == ' ' || p[end - 1] == '\0'))
        --end;
    if (i >= end)
        return false;
    bool negative = false;
    if (p[i] == '-' || p[i] == '+')
        negative = p[i++] == '-';
    int64_t whole = 0;
    int digits = 0;
    while (i < end && p[i] >= '0' && p[i] <= '9') {
        if (whole > 92233720368546LL) // whole * 10000 must stay within int64
            return false;
        whole = whole * 10 + (p[i++] - '0');
        ++digits;
    }
    int64_t frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    // Only the first four fraction digits are kept. The fifth digit decides rounding and later
    // ones are ignored: "1.23456" gives frac 2345 with roundUp, so raw is 12346.
    if (i < end && p[i] == '.') {
        ++i;
        while (i < end && p[i] >= '0' && p[i] <= '9') {
            if (fracDigits < 4)
                frac = frac * 10 + (p[i] - '0');
            else if (fracDigits == 4)
                roundUp = p[i] >= '5';
            ++fracDigits;
            ++digits;
            ++i;
        }
    }
    if (i != end || digits == 0)
        return false;
    // Pads the fraction to four digits: "2.5" gives frac 5000, so raw is 25000.
    for (int k = std::min(fracDigits, 4); k < 4; ++k)
        frac *= 10;
    int64_t raw = whole * Amount::kScale + frac + (roundUp ? 1 : 0);
    if (raw < 0)
        return false;
    *out = negative ? -raw : raw;
    return true;
}

// Only trailing blanks and NULs are cut; leading spaces stay part of the text passed to
// cp1250::decode.
QString trimmedText(const char* p, int n) {
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        --n;
    return cp1250::decode(std::string_view(p, size_t(n)));
}

// "12.5" with `decimals` decimals from an amount, rounded half away from zero.
QByteArray formatAmount(Amount a, int decimals) {
    // Example: raw 12550 (1.255) with one decimal gives keep 1 and div 1000. That yields scaled
    // 12, and the remainder 550 doubled reaches 1000, so scaled becomes 13 and the result is
    // "1.3". With six decimals, keep is 4 and two zeros are appended.
    int64_t raw = a.raw();
    const bool negative = raw < 0;
    // Negates in unsigned arithmetic so the most negative raw value does not overflow.
    uint64_t mag = negative ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    int keep = std::min(decimals, 4);
    uint64_t div = 1;
    for (int k = keep; k < 4; ++k)
        div *= 10;
    uint64_t scaled = mag / div;
    if (div > 1 && (mag % div) * 2 >= div)
        ++scaled;
    uint64_t unit = 1;
    for (int k = 0; k < keep; ++k)
        unit *= 10;
    QByteArray s = QByteArray::number(qulonglong(scaled / unit));
    if (decimals > 0) {
        QByteArray f = QByteArray::number(qulonglong(scaled % unit)).rightJustified(keep, '0');
        s += '.' + f + QByteArray(decimals - keep, '0');
    }
    // The sign is added only when the rounded magnitude is non-zero: raw -4 at two decimals prints
    // "0.00", not "-0.00".
    if (negative && scaled != 0)
        s.prepend('-');
    return s;
}

} // namespace

QString tableName(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A throwing constructor gets no destructor call, so every failure after open closes fd_ itself
// before the exception leaves.
DbfFile::DbfFile(const QString& path, bool writable, Transaction* change)
    : path_(path), change_(change) {
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO or device under a table's name must not block the
    // open; regular files ignore the flag.
    fd_ = ::open(native.constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        // Only a missing file and, for writable opens, permission or read-only errors get their
        // own messages; every other errno gets the generic one.
        if (errno == ENOENT)
            throw Error(QStringLiteral("Tabela %1 nu exista.").arg(tableName(path)));
        if (writable && (errno == EACCES || errno == EROFS || errno == EPERM))
            throw Error(QStringLiteral("Nu pot scrie in tabela %1: %2.")
                            .arg(tableName(path), WriteFailureReason(errno)));
        throw Error(QStringLiteral("Nu pot deschide tabela %1.").arg(tableName(path)));
    }
    struct stat st {};
    // Refuses anything that is not a regular file, such as a FIFO the non-blocking open let
    // through.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw Error(QStringLiteral("Nu pot deschide tabela %1.").arg(tableName(path)));
    }
    fileSize_ = qint64(st.st_size);
    try {
        if (fileSize_ < 32)
            fail(QStringLiteral("fisierul este prea scurt"));
        unsigned char head[32];
        readAt(0, reinterpret_cast<char*>(head), 32);
        version_ = head[0];
        if (!knownVersion(version_))
            fail(QStringLiteral("tip de fisier necunoscut"));
        // The low three bits equal to 4 select the level-7 layout (for example 0x04 and 0x8C):
        // 48-byte descriptors starting at byte 68, with 32-byte names.
        level7_ = (version_ & 0x07) == 0x04;
        const quint32 declared = u32(head + 4);
        headerLength_ = int(u16(head + 8));
        recordLength_ = int(u16(head + 10));
        const int descStart = level7_ ? 68 : 32;
        const int descSize = level7_ ? 48 : 32;
        // The header must hold at least one descriptor plus the terminator byte: at least 65 bytes
        // for level III and 117 for level 7. It must also fit within the file.
        if (headerLength_ < descStart + descSize + 1 || headerLength_ > fileSize_)
            fail(QStringLiteral("lungimea antetului este gresita"));
        if (recordLength_ < 2)
            fail(QStringLiteral("lungimea inregistrarii este gresita"));
        header_.resize(headerLength_);
        readAt(0, header_.data(), headerLength_);
        const auto* h = reinterpret_cast<const unsigned char*>(header_.constData());
        int offset = 1;
        // Descriptors end at a 0x0D byte, or where the next one would run past headerLength_.
        for (int at = descStart; at + descSize <= headerLength_ && h[at] != 0x0D; at += descSize) {
            // A name ends at its first NUL and is then trimmed and upper-cased, so fieldIndex
            // matches upper-case names only.
            const int nameLen = level7_ ? 32 : 11;
            int n = 0;
            while (n < nameLen && h[at + n] != 0)
                ++n;
            Field f;
            f.name =
                cp1250::decode(std::string_view(reinterpret_cast<const char*>(h + at), size_t(n)))
                    .trimmed()
                    .toUpper();
            f.type = char(h[at + nameLen]);
            // Level III keeps the type at byte 11 and the length and decimals at bytes 16 and 17.
            // Level 7 keeps them at bytes 32, 33 and 34.
            f.length = h[at + nameLen + (level7_ ? 1 : 5)];
            f.decimals = h[at + nameLen + (level7_ ? 2 : 6)];
            // Offsets start at 1 because byte 0 of each record is the deleted flag.
            f.offset = offset;
            if (f.name.isEmpty())
                fail(QStringLiteral("o coloana nu are nume"));
            if (f.length < 1)
                fail(QStringLiteral("coloana %1 are lungimea 0").arg(f.name));
            if ((f.type == 'D' && f.length != 8) || (f.type == 'L' && f.length != 1) ||
                ((f.type == 'N' || f.type == 'F') && f.decimals >= f.length && f.decimals > 0))
                fail(QStringLiteral("coloana %1 are o lungime gresita").arg(f.name));
            offset += f.length;
            // Columns may leave unused bytes at the record's end but may not run past
            // recordLength_.
            if (offset > recordLength_)
                fail(QStringLiteral("coloanele depasesc lungimea inregistrarii"));
            fields_.append(f);
        }
        if (fields_.isEmpty())
            fail(QStringLiteral("tabela nu are coloane"));
        // `room` counts whole records after the header. A declared count above it is refused; a
        // smaller one is accepted and any extra bytes are ignored.
        const qint64 room = (fileSize_ - headerLength_) / recordLength_;
        if (qint64(declared) > room)
            fail(QStringLiteral("fisierul are mai putine inregistrari (%1) decat declara "
                                "antetul (%2)")
                     .arg(room)
                     .arg(declared));
        count_ = qint64(declared);
        // Inside a batch the rows it appended count already.
        if (change_ && change_->count() >= 0)
            count_ = std::min(change_->count(), room);
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

DbfFile::~DbfFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Always throws, wrapping `reason` in the invalid-table message; callers rely on it not returning.
void DbfFile::fail(const QString& reason) const {
    throw Error(QStringLiteral("Fisierul %1 nu este o tabela dBase valida: %2.")
                    .arg(tableName(path_), reason));
}

// pread may return fewer bytes than asked, so the loop continues. EINTR is retried, while end of
// file (0) or an error raises "truncated".
void DbfFile::readAt(qint64 offset, char* into, qint64 length) const {
    qint64 done = 0;
    while (done < length) {
        ssize_t r = ::pread(fd_, into + done, size_t(length - done), off_t(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            throw Error(
                QStringLiteral("Nu pot citi tabela %1 (fisier trunchiat).").arg(tableName(path_)));
        done += r;
    }
}

void DbfFile::writeAt(qint64 offset, const char* from, qint64 length) {
    // errno is read right after the failed write so the message names that failure.
    if (!io::pwriteAll(fd_, from, length, offset))
        throw Error(QStringLiteral("Nu pot scrie in tabela %1: %2.")
                        .arg(tableName(path_), WriteFailureReason(errno)));
}

// Returns a default stamp (size -1) when fstat fails. Device, inode, size and nanosecond mtime all
// take part in the comparison, so a replaced or rewritten file compares unequal.
FileStamp DbfFile::stamp() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

int DbfFile::fieldIndex(const QString& upperName) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == upperName)
            return i;
    return -1;
}

// Reads only up to count_, not to the file's end. Example: 100-byte records with count_ 25000 are
// read as 10485, 10485 and 4030 records, reusing one buffer.
void DbfFile::scan(const std::function<bool(const char*, qint64)>& visit, qint64 from) const {
    if (from >= count_)
        return;
    const qint64 perChunk = std::max<qint64>(1, kChunkBytes / recordLength_);
    QByteArray buffer;
    buffer.resize(qsizetype(std::min(perChunk, count_ - from) * recordLength_));
    for (qint64 first = std::max<qint64>(from, 0); first < count_; first += perChunk) {
        const qint64 n = std::min(perChunk, count_ - first);
        readAt(headerLength_ + first * recordLength_, buffer.data(), n * recordLength_);
        const char* p = buffer.constData();
        for (qint64 i = 0; i < n; ++i, p += recordLength_)
            if (!visit(p, first + i))
                return;
    }
}

void DbfFile::readRecord(qint64 index, char* into) const {
    // Index bounds use count_, which inside a batch includes its appended rows.
    if (index < 0 || index >= count_)
        fail(QStringLiteral("inregistrarea %1 nu exista").arg(index));
    readAt(headerLength_ + index * recordLength_, into, recordLength_);
}

// Parses any field as plain decimal text regardless of its type letter; callers pick numeric
// fields.
bool DbfFile::decodeRaw(int field, const char* record, int64_t* raw) const {
    const Field& f = fields_[field];
    return parseRaw(record + f.offset, f.length, raw);
}

Value DbfFile::decode(int field, const char* record) const {
    return decodeField(fields_[field], level7_, record);
}

// Built on first call and cached. fields_ never change after construction, so holders of the
// pointer can decode rows after this file is closed.
std::shared_ptr<const RecordLayout> DbfFile::layout() const {
    if (!layout_) {
        auto l = std::make_shared<RecordLayout>();
        l->fields = fields_;
        l->level7 = level7_;
        l->recordLength = recordLength_;
        layout_ = l;
    }
    return layout_;
}

Value decodeField(const Field& f, bool level7, const char* record) {
    const char* p = record + f.offset;
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    switch (f.type) {
    case 'C':
        return Value::ofText(trimmedText(p, f.length));
    case 'N':
    case 'F': {
        int64_t raw = 0;
        if (parseRaw(p, f.length, &raw)) {
            Value v = Value::ofAmount(Amount::fromRaw(raw));
            // With more than four decimals the amount is rounded to four, so `number` also carries
            // the full value parsed as a double.
            if (f.decimals > 4)
                v.number = QByteArray(p, f.length).trimmed().toDouble();
            return v;
        }
        if (isBlank(p, f.length))
            return Value::null();
        // Exponent forms ("1.5E+3") of float columns; text that is no number is null.
        const QByteArray text = QByteArray(p, f.length).trimmed();
        bool ok = false;
        const double d = text.toDouble(&ok);
        // Numbers in exponent form below 9e14 in magnitude become doubles; larger or non-finite
        // values fall through to the error below.
        if (ok && std::isfinite(d) && std::fabs(d) < 9e14)
            return Value::ofDouble(d);
        // A number too large (or too precise) for the engine is refused, never read as null.
        if (ok || looksNumeric(text))
            throw Error(
                QStringLiteral("Coloana %1 contine un numar prea mare pentru a fi citit "
                               "exact: %2")
                    .arg(f.name, QString::fromLatin1(text.left(40)) +
                                     (text.size() > 40 ? QStringLiteral("...") : QString())));
        return Value::null();
    }
    case 'D': {
        if (isBlank(p, 8))
            return Value::null();
        const QDate d = QDate::fromString(QString::fromLatin1(p, 8), QStringLiteral("yyyyMMdd"));
        // A non-blank value that is not a valid yyyyMMdd date reads as null rather than failing.
        return d.isValid() ? Value::ofDate(d) : Value::null();
    }
    case 'L':
        // Only the first byte matters; '?', a space or any other byte reads as null.
        switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return Value::ofLogical(true);
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return Value::ofLogical(false);
        default:
            return Value::null();
        }
    case 'I':
    case '+': {
        if (f.length != 4)
            return Value::null();
        if (level7) { // big-endian with the sign bit flipped
            const quint32 b = quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | u[3];
            // Flipping the sign bit restores the value: bytes 80 00 00 01 give 1, and 7F FF FF FF
            // give -1.
            return Value::ofInteger(qint64(qint32(b ^ 0x80000000u)));
        }
        return Value::ofInteger(qint64(qint32(u32(u))));
    }
    case 'Y': {
        if (f.length != 8)
            return Value::null();
        // An 8-byte little-endian signed integer, taken directly as an Amount's raw
        // ten-thousandths.
        qint64 raw = 0;
        for (int i = 7; i >= 0; --i)
            raw = (raw << 8) | u[i];
        return Value::ofAmount(Amount::fromRaw(raw));
    }
    case 'O': {
        if (f.length != 8)
            return Value::null();
        quint64 bits = 0;
        if (level7) {
            for (int i = 0; i < 8; ++i)
                bits = (bits << 8) | u[i];
            // Undoes the level-7 sortable form: a set top bit marks a non-negative value and is
            // cleared; otherwise every bit was inverted.
            bits = (bits & 0x8000000000000000ull) ? bits ^ 0x8000000000000000ull : ~bits;
        } else {
            for (int i = 7; i >= 0; --i)
                bits = (bits << 8) | u[i];
        }
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Non-finite values or magnitudes of 9e14 and above read as null here, unlike 'N' and 'F',
        // which raise.
        return std::isfinite(d) && std::fabs(d) < 9e14 ? Value::ofDouble(d) : Value::null();
    }
    default:
        return Value::null(); // memo pointers, binary and other columns we do not read
    }
}

void DbfFile::encode(int field, const Value& value, char* record) const {
    const Field& f = fields_[field];
    char* p = record + f.offset;
    // The field is blanked first, so a null or empty value leaves spaces and each branch
    // overwrites only what it writes.
    std::memset(p, ' ', size_t(f.length));
    if (value.isNull())
        return;
    switch (f.type) {
    case 'C': {
        QString text = value.toText();
        // Cut to the field's length in characters before encoding; the copy also clamps to the
        // byte count.
        if (text.size() > f.length)
            text.truncate(f.length);
        const QByteArray bytes = cp1250::encode(text);
        std::memcpy(p, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), f.length)));
        return;
    }
    case 'N':
    case 'F': {
        Value number = value;
        // Text goes through Amount::parse and logicals become 1 or 0; any kind other than Number
        // is refused.
        if (value.kind == Value::Text) {
            const QString t = value.text.trimmed();
            if (t.isEmpty())
                return;
            auto a = Amount::parse(t);
            if (!a)
                throw Error(QStringLiteral("Valoarea \"%1\" nu este un numar (coloana %2).")
                                .arg(t, f.name));
            number = Value::ofAmount(*a);
        } else if (value.kind == Value::Logical) {
            number = Value::ofInteger(value.logical ? 1 : 0);
        } else if (value.kind != Value::Number) {
            throw Error(QStringLiteral("Coloana %1 primeste doar numere.").arg(f.name));
        }
        // Right-aligned: "12.50" in an 8-byte field lands in bytes 3 to 7 after three spaces. Text
        // longer than the field raises rather than being truncated.
        QByteArray s = f.decimals > 4 ? QByteArray::number(number.number, 'f', f.decimals)
                                      : formatAmount(number.amount, f.decimals);
        if (s.size() > f.length)
            throw Error(QStringLiteral("Valoarea %1 nu incape in coloana %2.")
                            .arg(QString::fromLatin1(s), f.name));
        std::memcpy(p + (f.length - s.size()), s.constData(), size_t(s.size()));
        return;
    }
    case 'D': {
        QDate d;
        if (value.kind == Value::Date) {
            d = value.date;
        } else if (value.kind == Value::Text) {
            const QString t = value.text.trimmed();
            if (t.isEmpty())
                return;
            // The dotted form is tried first, then ISO; an empty text leaves the field blank.
            d = parseDotDate(t);
            if (!d.isValid())
                d = QDate::fromString(t, Qt::ISODate);
            if (!d.isValid())
                throw Error(
                    QStringLiteral("Data \"%1\" nu este valida (coloana %2).").arg(t, f.name));
        } else {
            throw Error(
                QStringLiteral("Coloana %1 primeste doar date calendaristice.").arg(f.name));
        }
        // Years 1 to 9999 keep the yyyyMMdd text at exactly 8 bytes.
        if (!d.isValid() || d.year() < 1 || d.year() > 9999)
            throw Error(QStringLiteral("Data nu este valida (coloana %1).").arg(f.name));
        const QByteArray s = d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        std::memcpy(p, s.constData(), 8);
        return;
    }
    case 'L': {
        bool b;
        if (value.kind == Value::Logical)
            b = value.logical;
        else if (value.kind == Value::Number)
            b = value.amount.raw() != 0;
        else {
            const QString t = value.toText().trimmed().toUpper();
            if (t.isEmpty())
                return;
            // Any non-empty text starting with T, Y or D means true, and every other text means
            // false.
            b = t.startsWith(u'T') || t.startsWith(u'Y') || t.startsWith(u'D');
        }
        p[0] = b ? 'T' : 'F';
        return;
    }
    default:
        // Other types, such as I, Y, O and memo, are refused rather than written as blanks.
        throw Error(QStringLiteral("Coloana %1 nu poate fi scrisa.").arg(f.name));
    }
}

QByteArray DbfFile::blankRecord() const {
    // Byte 0 starts as a space, so the record is live.
    QByteArray r(recordLength_, ' ');
    for (const Field& f : fields_)
        if (!QByteArrayView("CNFDLM").contains(f.type))
            std::memset(r.data() + f.offset, 0, size_t(f.length));
    return r;
}

void DbfFile::protect(const std::vector<qint64>& indexes) {
    // Without a change, or with nothing to save, writes go straight to the file.
    if (!change_ || indexes.empty())
        return;
    // begin is called before protect so the change has the header, size and record length before
    // any old bytes are saved.
    change_->begin(fd_, header_, fileSize_, recordLength_);
    change_->protect(fd_, indexes.data(), qsizetype(indexes.size()));
}

void DbfFile::writeRecord(qint64 index, const char* record) {
    // Protecting before writeAt lets the change save the old bytes before they are overwritten.
    protect({index});
    writeAt(headerLength_ + index * recordLength_, record, recordLength_);
}

void DbfFile::markDeleted(qint64 index) {
    const char flag = '*';
    protect({index});
    // Only the flag byte at offset 0 of the record is written; the rest of the record is
    // unchanged.
    writeAt(headerLength_ + index * recordLength_, &flag, 1);
}

qint64 DbfFile::append(const char* record) {
    // The header's count is 32 bits, so 0xFFFFFFFF records is the limit.
    if (count_ >= 0xFFFFFFFFLL)
        throw Error(QStringLiteral("Tabela %1 este plina.").arg(tableName(path_)));
    if (change_)
        change_->begin(fd_, header_, fileSize_, recordLength_);
    const qint64 index = count_;
    QByteArray bytes(record, recordLength_);
    // The 0x1A end mark follows the new record; the next append overwrites it with its own record.
    bytes.append(char(0x1A));
    // Record and end mark first, the count last: a write cut short leaves the
    // header describing the rows that were there before.
    writeAt(headerLength_ + index * recordLength_, bytes.constData(), bytes.size());
    count_ = index + 1;
    // fileSize_ grows to cover the record and end mark but never shrinks, so a longer file keeps
    // its size.
    fileSize_ = std::max(fileSize_, headerLength_ + count_ * recordLength_ + 1);
    if (change_) {
        // The header's count is written when the change commits.
        change_->appended(count_);
        // Only the in-memory header_ count is updated here, so headerBytes() shows the new count
        // before the commit.
        put32(header_.data() + 4, quint32(count_));
    } else {
        touchHeader();
    }
    return index;
}

void DbfFile::finishWrite() {
    if (!change_) // a change stamps the header when it commits
        touchHeader();
}

// Writes bytes 1 to 7 in one call: the year minus 1900 clamped to 0..255, the month, the day, then
// the 32-bit count. header_ gets the count but not the date.
void DbfFile::touchHeader() {
    const QDate today = corvalis::today();
    char h[8];
    h[0] = char(std::clamp(today.year() - 1900, 0, 255));
    h[1] = char(today.month());
    h[2] = char(today.day());
    put32(h + 3, quint32(count_));
    writeAt(1, h, 7);
    put32(header_.data() + 4, quint32(count_));
}

void DbfFile::create(const QString& path, const QVector<Field>& fields) {
    // Level-III layout: a 32-byte header, 32 bytes per field, then one terminator. Three fields of
    // lengths 10, 8 and 1 give headerLength 129 and recordLength 20.
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    int recordLength = 1;
    for (const Field& f : fields)
        recordLength += f.length;
    if (fields.isEmpty() || headerLength > 0xFFFF || recordLength > 0xFFFF)
        throw Error(QStringLiteral("Structura tabelei %1 nu este valida.").arg(tableName(path)));
    QByteArray h(headerLength, '\0');
    h[0] = 0x03;
    const QDate today = QDate::currentDate();
    h[1] = char(std::clamp(today.year() - 1900, 0, 255));
    h[2] = char(today.month());
    h[3] = char(today.day());
    put16(h.data() + 8, unsigned(headerLength));
    put16(h.data() + 10, unsigned(recordLength));
    h[29] = char(kLanguageDriver1250);
    int at = 32;
    for (const Field& f : fields) {
        // Names are cut to 10 Latin-1 bytes, so the 11th byte of the name area stays NUL.
        const QByteArray name = f.name.toLatin1().left(10);
        std::memcpy(h.data() + at, name.constData(), size_t(name.size()));
        h[at + 11] = f.type;
        h[at + 16] = char(f.length);
        h[at + 17] = char(f.decimals);
        at += 32;
    }
    h[at] = 0x0D;
    // With zero records, the end mark sits right after the header.
    h.append(char(0x1A));
    WriteFileSafely(path, h, QStringLiteral("Nu pot crea tabela %1").arg(tableName(path)));
}

} // namespace corvalis::engine
