/*
 * Text checks and clean-ups, a LIKE matcher, and helpers for the work folder's scratch area.
 * Folder names are resolved with PathIn, which falls back to a case-insensitive match, and
 * deletions go through FolderWalk so links are removed as links. MakeWorkSubfolder and
 * FreeTempFileName both create the Temp folder first and then walk numbered candidates until one
 * can be made or freed.
 */
#include "core/Helpers.h"

#include "core/FolderWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvalis {

QString CleanText(const QString& text) {
    qsizetype b = 0, e = text.size();
    // Every code unit up to U+0020 counts as blank here, so tabs and line ends go too; a
    // non-breaking space stays.
    while (b < e && text[b].unicode() <= 32)
        ++b;
    while (e > b && text[e - 1].unicode() <= 32)
        --e;
    QString s = text.mid(b, e - b);
    // Quotes are replaced after trimming, so a text wrapped in quotes keeps a blank at each end
    // where its quotes were.
    s.replace(u'"', u' ');
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == u' ' && out.endsWith(u' '))
            continue;
        out += c;
    }
    return out;
}

QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText) {
    if (oldText.isEmpty())
        return text;
    // Searching again from the start after each replacement matters: removing
    // one occurrence can join its neighbours into a new one ("aab", "ab" -> "b"
    // gives "b"). The bound only guards against a caller breaking the rule that
    // `newText` never contains `oldText`.
    QString s = text;
    qsizetype at = s.indexOf(oldText);
    for (int guard = 0; at >= 0 && guard < 1000000; ++guard) {
        s.replace(at, oldText.size(), newText);
        at = s.indexOf(oldText);
    }
    return s;
}

namespace {
bool isEmailChar(QChar c) {
    char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
           u == '.' || u == '_';
}
} // namespace

bool IsValidEmail(const QString& text) {
    qsizetype at = text.indexOf(u'@');
    if (at < 3) // fewer than three characters before the '@'
        return false;
    QString local = text.left(at);
    QString domain = text.mid(at + 1);
    if (domain.size() < 5)
        return false;
    for (QChar c : local)
        if (!isEmailChar(c))
            return false;
    for (QChar c : domain)
        if (!isEmailChar(c))
            return false;
    // Only the first dot of the domain is used: abc.ro has 2 characters after it and passes, while
    // mail.co.ro has 5 and is refused.
    qsizetype dot = domain.indexOf(u'.');
    if (dot < 0)
        return false;
    qsizetype after = domain.size() - dot - 1;
    return after == 2 || after == 3;
}

bool IsValidPhone(const QString& text) {
    QString digits;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    // +40 722 123 456 yields 11 digits and fails; 0722 123 456 yields ten beginning with 07.
    if (digits.size() != 10)
        return false;
    QString head = digits.left(2);
    return head == u"07" || head == u"03" || head == u"02" || head == u"01";
}

QString StripDiacritics(const QString& text) {
    QString s = text;
    for (QChar& c : s) {
        switch (c.unicode()) {
        case 0x00C2:
        case 0x0102:
            c = u'A';
            break;
        case 0x00CE:
            c = u'I';
            break;
        case 0x00E2:
        case 0x0103:
            c = u'a';
            break;
        case 0x00EE:
            c = u'i';
            break;
        case 0x015E:
        case 0x0218:
            c = u'S';
            break;
        case 0x015F:
        case 0x0219:
            c = u's';
            break;
        case 0x0162:
        case 0x021A:
            c = u'T';
            break;
        case 0x0163:
        case 0x021B:
            c = u't';
            break;
        default:
            break;
        }
    }
    return s;
}

QString PathIn(const QString& folder, const QString& name) {
    QDir dir(folder);
    // The exact name is tried first; only when it is missing is the folder listed and the first
    // case-insensitive match taken; with none the exact name is returned, so callers can create
    // it.
    if (!QFileInfo::exists(dir.filePath(name))) {
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& e : entries)
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                return folder + u'/' + e;
    }
    return folder + u'/' + name;
}

QString WorkTempFolder(const QString& workFolder) {
    return PathIn(workFolder, QStringLiteral("Temp"));
}

bool DeleteFolderTree(const QString& folder) {
    // A link planted under the folder's name goes as a link: what it points
    // at is someone else's.
    const fs::EntryKind kind = fs::KindOf(folder);
    if (kind != fs::EntryKind::Folder && kind != fs::EntryKind::Link)
        return false;
    const bool ok = fs::RemoveEntry(folder);
    return ok && fs::KindOf(folder) == fs::EntryKind::Missing;
}

QString MakeWorkSubfolder(const QString& workFolder, const QString& prefix) {
    const QString temp = WorkTempFolder(workFolder);
    QDir().mkpath(temp);
    for (int n = 0; n < 50; ++n) {
        const QString candidate = temp + u'/' + prefix + QString::number(n);
        QFileInfo fi(candidate);
        bool ok;
        // isSymLink also catches a dangling link, which exists() reports as absent because it
        // follows links.
        if (fi.exists() || fi.isSymLink())
            ok = DeleteFolderTree(candidate) && QDir().mkpath(candidate);
        else
            ok = QDir().mkpath(candidate);
        if (ok)
            return QFileInfo(candidate).isDir() ? candidate : QString();
    }
    return {};
}

QString FreeTempFileName(const QString& workFolder, const QString& prefix,
                         const QString& extension) {
    const QString temp = WorkTempFolder(workFolder);
    QDir().mkpath(temp);
    for (int n = 0; n < 1000; ++n) {
        const QString candidate = temp + u'/' + prefix + QString::number(n) + extension;
        QFileInfo fi(candidate);
        if (!fi.exists() && !fi.isSymLink())
            return candidate;
        // A folder in the way is skipped; a file or link that can be removed is taken over.
        if (!fi.isDir() && QFile::remove(candidate))
            return candidate;
    }
    return {};
}

bool MatchesLike(QStringView text, QStringView pattern) {
    // Only the text's trailing blanks are dropped: text ab against pattern "ab " ends with the
    // pattern's blank unmatched and fails.
    while (text.endsWith(u' '))
        text.chop(1);
    // starP and starT remember the last '%' and where its run began; on a mismatch the run grows
    // by one character and matching resumes after the '%'. For text abcd and pattern a%d, '%'
    // first covers nothing, then b, then bc, and d matches.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'_' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Leftover '%' match an empty rest, so ab matches ab%.
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

} // namespace corvalis
