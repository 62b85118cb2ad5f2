#include "remote/wire/StocTable.h"

#include "app/core/Codec1250.h"
#include "app/core/Error.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cmath>
#include <cstring>

namespace corvalis::wire {

namespace {

struct Field {
    const char* name;
    char type;
    int length;
    int decimals;
};
constexpr Field kFields[] = {{"IDSTOC", 'N', 10, 0}, {"DATAORA", 'N', 18, 8}, {"OBS", 'C', 120, 0}};
constexpr int kFieldCount = 3;
constexpr int kHeaderBytes = 32 + 32 * kFieldCount + 1;
constexpr int kRecordBytes = 1 + 10 + 18 + 120;
constexpr qint64 kMaxRows = 100000;

const QDate kEpoch(1899, 12, 30);

QString badTable(const QString& path) {
    return QString::fromUtf8("Lista salvarilor %1 este deteriorata.")
        .arg(QDir::toNativeSeparators(path));
}

uint32_t u32(const QByteArray& b, int at) {
    auto p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t u16(const QByteArray& b, int at) {
    auto p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return uint16_t(p[0] | (p[1] << 8));
}

struct Layout {
    qint64 rows = 0;
    int headerSize = 0;
    int recordSize = 0;
    int offset[kFieldCount] = {-1, -1, -1};
    int length[kFieldCount] = {0, 0, 0};
};

// Reads and checks the header; the file stays open at its start.
Layout readLayout(QFile& f, const QString& path) {
    QByteArray head = f.read(32);
    if (head.size() < 32)
        throw Error(badTable(path));
    Layout l;
    l.rows = u32(head, 4);
    l.headerSize = u16(head, 8);
    l.recordSize = u16(head, 10);
    if (l.headerSize < 33 || l.recordSize < 1 || l.rows > kMaxRows ||
        qint64(l.headerSize) + l.rows * l.recordSize > f.size())
        throw Error(badTable(path));
    QByteArray fields = f.read(l.headerSize - 32);
    int offset = 1;
    for (int at = 0; at + 32 <= fields.size() && fields[at] != '\r'; at += 32) {
        QByteArray name = fields.mid(at, 11);
        name.truncate(name.indexOf('\0') < 0 ? 11 : name.indexOf('\0'));
        int len = static_cast<unsigned char>(fields[at + 16]);
        for (int i = 0; i < kFieldCount; ++i)
            if (name.toUpper() == kFields[i].name) {
                l.offset[i] = offset;
                l.length[i] = len;
            }
        offset += len;
    }
    if (offset > l.recordSize)
        throw Error(badTable(path));
    for (int i = 0; i < kFieldCount; ++i)
        if (l.offset[i] < 0)
            throw Error(badTable(path));
    return l;
}

} // namespace

double toDataOra(const QDateTime& when) {
    const QTime t = when.time();
    return double(kEpoch.daysTo(when.date())) + t.msecsSinceStartOfDay() / 86400000.0;
}

QDateTime fromDataOra(double dataOra) {
    if (!std::isfinite(dataOra) || std::fabs(dataOra) > 3e6)
        return {};
    const double day = std::floor(dataOra);
    // Rounded to whole seconds: the stored text has 8 decimals, finer than a second.
    qint64 secs = std::llround((dataOra - day) * 86400.0);
    QDate date = kEpoch.addDays(qint64(day));
    if (secs >= 86400) {
        date = date.addDays(1);
        secs -= 86400;
    }
    return QDateTime(date, QTime(0, 0).addSecs(int(secs)));
}

QString datas(double dataOra) {
    return fromDataOra(dataOra).toString(QStringLiteral("dd.MM.yyyy"));
}
QString oras(double dataOra) {
    return fromDataOra(dataOra).toString(QStringLiteral("HH:mm:ss"));
}

void writeStocTable(const QString& path, const QList<StocRow>& rows) {
    QByteArray out(kHeaderBytes, '\0');
    const QDate today = QDate::currentDate();
    out[0] = 0x03;
    out[1] = char(today.year() - 1900);
    out[2] = char(today.month());
    out[3] = char(today.day());
    const auto n = uint32_t(rows.size());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char((n >> (8 * i)) & 0xFF);
    out[8] = char(kHeaderBytes & 0xFF);
    out[9] = char(kHeaderBytes >> 8);
    out[10] = char(kRecordBytes & 0xFF);
    out[11] = char(kRecordBytes >> 8);
    out[29] = char(0xC8);
    for (int i = 0; i < kFieldCount; ++i) {
        char* d = out.data() + 32 + 32 * i;
        std::memcpy(d, kFields[i].name, std::strlen(kFields[i].name));
        d[11] = kFields[i].type;
        d[16] = char(kFields[i].length);
        d[17] = char(kFields[i].decimals);
    }
    out[kHeaderBytes - 1] = '\r';
    for (const StocRow& r : rows) {
        QByteArray rec(1, ' ');
        rec += QByteArray::number(qlonglong(r.id)).rightJustified(10, ' ', true);
        rec += QByteArray::number(r.dataOra, 'f', 8).rightJustified(18, ' ', true);
        rec += cp1250::encode(r.obs).left(120).leftJustified(120, ' ');
        out += rec;
    }
    out += char(0x1A);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw Error(QString::fromUtf8("Nu pot scrie lista salvarilor %1.")
                        .arg(QDir::toNativeSeparators(path)));
}

QList<StocRow> readStocTable(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(badTable(path));
    Layout l = readLayout(f, path);
    if (!f.seek(l.headerSize))
        throw Error(badTable(path));
    QList<StocRow> rows;
    for (qint64 i = 0; i < l.rows; ++i) {
        QByteArray rec = f.read(l.recordSize);
        if (rec.size() != l.recordSize)
            throw Error(badTable(path));
        if (rec[0] == '*')
            continue;
        StocRow r;
        bool ok1 = false, ok2 = false;
        r.id = rec.mid(l.offset[0], l.length[0]).trimmed().toLongLong(&ok1);
        QByteArray dataOra = rec.mid(l.offset[1], l.length[1]).trimmed();
        r.dataOra = dataOra.isEmpty() ? 0 : dataOra.toDouble(&ok2);
        if (!ok1 || (!dataOra.isEmpty() && !ok2))
            throw Error(badTable(path));
        r.obs = cp1250::decode(rec.mid(l.offset[2], l.length[2])).trimmed();
        rows.append(r);
    }
    return rows;
}

int deleteStocRows(const QString& path, int64_t id) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        throw Error(badTable(path));
    Layout l = readLayout(f, path);
    int count = 0;
    for (qint64 i = 0; i < l.rows; ++i) {
        const qint64 at = l.headerSize + i * l.recordSize;
        if (!f.seek(at))
            throw Error(badTable(path));
        QByteArray rec = f.read(l.recordSize);
        if (rec.size() != l.recordSize)
            throw Error(badTable(path));
        bool ok = false;
        if (rec[0] != '*' && rec.mid(l.offset[0], l.length[0]).trimmed().toLongLong(&ok) == id &&
            ok) {
            if (!f.seek(at) || f.write("*", 1) != 1)
                throw Error(badTable(path));
            ++count;
        }
    }
    return count;
}

} // namespace corvalis::wire
