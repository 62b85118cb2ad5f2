#include "register/model/NameSearch.h"

#include "core/Helpers.h"

namespace corvalis {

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
    return MatchesLike(fold(nume1), pattern_) || MatchesLike(fold(nume2), pattern_);
}

} // namespace corvalis
