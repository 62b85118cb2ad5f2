#include "core/IniFile.h"

#include "core/Codec1250.h"
#include "core/Error.h"
#include "core/SafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace corvalis {
namespace {

constexpr qsizetype kMaxValue = 2047;
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// The file's lines, at most its first 16 MiB; `whole` tells whether that was all of it.
QStringList readLines(const QString& path, bool* whole = nullptr) {
    if (whole)
        *whole = true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Reads what is there: read(n) reserves n bytes first, so ask for what the
    // file holds, not the cap (a file that tells no size is read up to the cap).
    const qint64 size = f.size();
    QByteArray bytes = f.read(size > 0 ? std::min(size, kMaxFileSize) : kMaxFileSize);
    if (whole)
        *whole = size <= kMaxFileSize && f.atEnd();
    QString text = cp1250::decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "[name]" (blanks around allowed) → name, else null.
QString sectionName(const QString& line) {
    QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return {};
    qsizetype close = t.indexOf(u']');
    if (close < 0)
        return {};
    return t.mid(1, close - 1).trimmed();
}

bool isComment(const QString& line) {
    return line.trimmed().startsWith(u';');
}

// For a key line returns true and its trimmed key name and raw value.
bool splitKey(const QString& line, QString* key, QString* value) {
    if (isComment(line))
        return false;
    qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1);
    return true;
}

QString cleanValue(QString v) {
    v = v.trimmed();
    if (v.size() >= 2 &&
        ((v.startsWith(u'"') && v.endsWith(u'"')) || (v.startsWith(u'\'') && v.endsWith(u'\''))))
        v = v.mid(1, v.size() - 2);
    return v.left(kMaxValue);
}

bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString IniFile::read(const QString& path, const QString& section, const QString& key) {
    bool inSection = false;
    bool seenSection = false;
    for (const QString& line : readLines(path)) {
        QString name = sectionName(line);
        if (!name.isNull()) {
            if (seenSection && inSection)
                return {}; // only the first section of that name counts
            inSection = same(name, section);
            seenSection = seenSection || inSection;
            continue;
        }
        QString k, v;
        if (inSection && splitKey(line, &k, &v) && same(k, key))
            return cleanValue(v);
    }
    return {};
}

namespace {

// Why a section, key or value cannot be written so that the reader finds it
// again as the same one, or an empty text when it can. A line end would start
// a new line (a new key or section of someone else's choosing), "=" in a key
// would end it early, "[" in it could make the line a section, ";" at its
// start a comment, and "]" would end a section name.
QString refusedPart(const QString& section, const QString& key, const QString& value) {
    const auto hasLineEnd = [](const QString& t) { return t.contains(u'\r') || t.contains(u'\n'); };
    if (section.trimmed().isEmpty() || hasLineEnd(section) || section.contains(u']'))
        return QStringLiteral("numele sectiunii \"%1\" nu poate fi scris").arg(section);
    const QString k = key.trimmed();
    if (k.isEmpty() || hasLineEnd(key) || key.contains(u'=') || key.contains(u'[') ||
        k.startsWith(u';'))
        return QStringLiteral("cheia \"%1\" nu poate fi scrisa").arg(key);
    if (hasLineEnd(value))
        return QStringLiteral("valoarea cheii %1 contine un sfarsit de rand").arg(key);
    return {};
}

} // namespace

void IniFile::write(const QString& path, const QString& section, const QString& key,
                    const QString& value) {
    const QString refused = refusedPart(section, key, value);
    if (!refused.isEmpty())
        throw Error(QStringLiteral("Nu pot scrie in fisierul de setari %1: %2.")
                        .arg(QFileInfo(path).absoluteFilePath(), refused));
    const QString newLine = key + u'=' + value;
    QByteArray encodedLine = cp1250::encode(newLine); // refuse before touching the file
    Q_UNUSED(encodedLine);

    bool whole = false;
    QStringList lines = readLines(path, &whole);
    // Rewriting from a part of the file would drop the rest without a word.
    if (!whole)
        throw Error(QStringLiteral("Fisierul de setari %1 este prea mare (peste 16 MB) si nu poate "
                                   "fi rescris.")
                        .arg(QFileInfo(path).absoluteFilePath()));
    qsizetype sectionAt = -1, lastInSection = -1, keyAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name = sectionName(lines[i]);
        if (!name.isNull()) {
            if (sectionAt >= 0)
                break;
            if (same(name, section)) {
                sectionAt = i;
                lastInSection = i;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        QString k, v;
        if (splitKey(lines[i], &k, &v)) {
            lastInSection = i;
            if (same(k, key)) {
                keyAt = i;
                break;
            }
        } else if (!lines[i].trimmed().isEmpty()) {
            lastInSection = i;
        }
    }
    if (keyAt >= 0) {
        lines[keyAt] = newLine;
    } else if (sectionAt >= 0) {
        lines.insert(lastInSection + 1, newLine);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(u'[' + section + u']');
        lines.append(newLine);
    }

    // Runs of blank lines carry nothing: one is kept, so a file of bare line
    // feeds does not double in size when its line ends become CR LF.
    QByteArray out;
    bool blank = false;
    for (const QString& l : lines) {
        const bool nowBlank = l.trimmed().isEmpty();
        if (nowBlank && blank)
            continue;
        blank = nowBlank;
        out += cp1250::encode(l);
        out += "\r\n";
    }
    // Never write what the reader would refuse to rewrite.
    if (out.size() > kMaxFileSize)
        throw Error(QStringLiteral("Fisierul de setari %1 ar depasi 16 MB si nu este scris.")
                        .arg(QFileInfo(path).absoluteFilePath()));
    WriteFileSafely(path, out,
                    QStringLiteral("Nu pot scrie fisierul de setari %1")
                        .arg(QFileInfo(path).absoluteFilePath()));
}

} // namespace corvalis
