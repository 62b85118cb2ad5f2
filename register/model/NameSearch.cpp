#include "register/model/NameSearch.h"

namespace corvalis {
namespace {

// SQL LIKE as the table engine evaluates it: "%" any run, "_" one character,
// trailing blanks of the stored text ignored. One backtrack point, so it stays
// linear in practice.
bool like(QStringView text, QStringView pattern) {
    while (text.endsWith(u' '))
        text.chop(1);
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
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

} // namespace

QString NameSearch::fold(const QString& text) {
    // Upper-casing the whole text first keeps what the statements' UPPER did
    // (it may change the length, as "ß" -> "SS"); the reduction after it is one
    // character for one, so wildcards and positions stay where they were.
    QString s = text.toUpper();
    for (QChar& c : s) {
        while (c.decompositionTag() == QChar::Canonical) {
            const QString parts = c.decomposition();
            if (parts.isEmpty() || parts[0] == c)
                break;
            c = parts[0];
        }
    }
    return s;
}

NameSearch::NameSearch(const QString& typed) {
    const QString text = typed.trimmed();
    if (!text.isEmpty())
        pattern_ = u'%' + fold(text) + u'%';
}

bool NameSearch::matches(const QString& nume1, const QString& nume2) const {
    if (pattern_.isEmpty())
        return true;
    return like(fold(nume1), pattern_) || like(fold(nume2), pattern_);
}

} // namespace corvalis
