// What the register's and the picker's search finds, whatever Romanian letters
// the stored name and the typed text use.
#include "register/model/NameSearch.h"

#include <gtest/gtest.h>

using corvalis::NameSearch;

TEST(NameSearch, FindsNamesWhateverTheirRomanianLetters) {
    struct Case {
        const char* typed;
        const char* stored; // NUME1
        bool found;
    };
    const Case cases[] = {
        // Stored cedilla forms, typed comma-below forms (today's keyboards).
        {"școala", "Reabilitare şcoală gimnazială", true},
        {"ȚARINA", "Drum ţarina", true},
        // Typed without diacritics.
        {"PARAUL", "Pod peste Pârâul Mare", true},
        {"scoala", "şcoală", true},
        {"paraul mare", "Pod peste PÂRÂUL MARE", true},
        {"  tarina ", "Drum Ţarina", true},
        // Typed with diacritics, stored without.
        {"școală", "Scoala veche", true},
        {"Pârâu", "Pod peste paraul", true},
        // What the plain comparison found is still found.
        {"drum", "Modernizare DRUM comunal", true},
        {"DRUM", "modernizare drum", true},
        {"d_um", "drum", true},
        {"a%c", "abc", true},
        {"", "orice", true},
        // And nothing else.
        {"scoala", "Camin cultural", false},
        {"paraul", "Pod peste rau", false},
        {"ts", "ţ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + std::string(" in ") + c.stored);
        EXPECT_EQ(NameSearch(QString::fromUtf8(c.typed)).matches(QString::fromUtf8(c.stored), {}),
                  c.found);
    }
}

TEST(NameSearch, EachHalfOfALongNameIsSearchedAlone) {
    const NameSearch search(QStringLiteral("ab"));
    EXPECT_TRUE(search.matches(QStringLiteral("xxa"), QStringLiteral("abyy")));
    EXPECT_FALSE(search.matches(QStringLiteral("xxa"), QStringLiteral("byy")))
        << "a text spanning the two halves is not found, as before";
}

TEST(NameSearch, FoldKeepsOneCharacterForEachLetter) {
    EXPECT_EQ(NameSearch::fold(QString::fromUtf8("Ăă Ââ Îî Şş Șș Ţţ Țț")),
              QStringLiteral("AA AA II SS SS TT TT"));
}
