// How the register and the earlier-name picker match what the user typed
// against a stored name. Names are stored with the cedilla forms ş ţ (the
// code page has no comma-below letters) while today's keyboards type ș ț, and
// clerks often type without diacritics at all; so both sides are upper-cased
// and every letter is reduced to its base letter before comparing ("PARAUL"
// finds "Pârâul", "școala" and "scoala" find "şcoală").
//
// The comparison is otherwise the one the list statements made: the typed
// text, trimmed, anywhere in one half of the name (NUME1 or NUME2, each
// searched alone), with "%" and "_" keeping their LIKE meaning. Folding maps
// equal letters to equal letters, so whatever the plain comparison found is
// still found.
#pragma once

#include <QString>

namespace corvalis {

class NameSearch {
public:
    // `typed` as the user typed it; blank means "every name".
    explicit NameSearch(const QString& typed);

    bool isEmpty() const { return pattern_.isEmpty(); }
    // True when the search is empty or either half holds the typed text.
    bool matches(const QString& nume1, const QString& nume2) const;

    // Upper case, every letter reduced to its base letter ("Ţ" and "ț" -> "T").
    static QString fold(const QString& text);

private:
    QString pattern_; // "%" + folded text + "%", or empty
};

} // namespace corvalis
