/*
 * Holds the fixed table of the 30 classifications and the lookups on it. GRUP n is entry n-1 of
 * the table. ClassificationLabel turns an entry into its display text, MatchesFilter decides
 * whether a position adds into a totals row, and FirstClassificationOfChapter finds a chapter's
 * first entry. Every function only reads the same constant table.
 */
#include "register/model/Classification.h"

namespace corvalis {
namespace {

// Entries are in GRUP order, and the trailing number on each line is that GRUP. Inserting or
// reordering a line changes which classification every stored GRUP means, and which entry
// FirstClassificationOfChapter finds.
constexpr std::array<Classification, kClassificationCount> kModel = {{
    {u"51.02", u"C", u"c", u"02", u"71", 151},    // 1
    {u"65.02", u"A", u"", u"02", u"56", 177},     // 2
    {u"65.02", u"A", u"", u"07", u"56", 181},     // 3
    {u"65.02", u"C", u"b", u"02", u"71", 205},    // 4
    {u"65.02", u"C", u"c", u"02", u"71", 197},    // 5
    {u"66.02", u"C", u"b", u"02", u"71", 237},    // 6
    {u"66.02", u"C", u"c", u"02", u"71", 229},    // 7
    {u"67.02", u"C", u"c", u"02", u"71", 261},    // 8
    {u"68.02", u"C", u"b", u"02", u"56", 289},    // 9
    {u"68.02", u"C", u"c", u"02", u"71", 279},    // 10
    {u"70.02", u"A", u"", u"02", u"58", 315},     // 11
    {u"70.02", u"A", u"", u"02", u"60", 319},     // 12
    {u"70.02", u"A", u"", u"02", u"71", 329},     // 13
    {u"70.02", u"B", u"", u"02", u"71", 347},     // 14
    {u"70.02", u"C", u"b", u"02", u"71", 375},    // 15
    {u"70.02", u"C", u"c", u"02", u"71", 367},    // 16
    {u"70.02", u"C", u"e", u"02", u"55.01", 383}, // 17
    {u"70.02", u"C", u"e", u"02", u"61", 385},    // 18
    {u"70.02", u"C", u"e", u"02", u"71", 387},    // 19
    {u"74.02", u"A", u"", u"02", u"61", 411},     // 20
    {u"74.02", u"A", u"", u"02", u"71", 415},     // 21
    {u"74.02", u"C", u"b", u"10", u"71", 443},    // 22
    {u"74.02", u"C", u"c", u"02", u"71", 435},    // 23
    {u"84.02", u"A", u"", u"02", u"56", 471},     // 24
    {u"84.02", u"A", u"", u"07", u"71", 477},     // 25
    {u"84.02", u"B", u"", u"02", u"71", 491},     // 26
    {u"84.02", u"C", u"b", u"02", u"60", 511},    // 27
    {u"84.02", u"C", u"b", u"02", u"71", 513},    // 28
    {u"84.02", u"C", u"c", u"02", u"71", 521},    // 29
    {u"84.02", u"C", u"e", u"02", u"55.01", 526}, // 30
}};

// Reads a null-terminated UTF-16 literal from the table into a QString.
QString text(const char16_t* s) {
    return QString::fromUtf16(s);
}

} // namespace

// There is no range check here: GRUP 1 reads kModel[0] and 30 reads kModel[29]. Callers check the
// range first, as ClassificationLabel does.
const Classification& classification(int grup) {
    return kModel[size_t(grup - 1)];
}

QString ClassificationLabel(int number) {
    if (number < 1 || number > kClassificationCount)
        return {};
    const Classification& c = classification(number);
    QString group = text(c.GRUPA);
    // Group and source codes without a known label stay as their bare code. For number 17 the
    // parts are "70.02", "C/e - Cheltuieli asimilate", "02 Buget local" and "55.01", joined by " /
    // ".
    if (group == u"A") {
        group = QStringLiteral("A - In continuare");
    } else if (group == u"B") {
        group = QStringLiteral("B - Noi");
    } else if (group == u"C") {
        const QString categ = text(c.CATEG);
        if (categ == u"b")
            group = QStringLiteral("C/b - Dotari");
        else if (categ == u"c")
            group = QStringLiteral("C/c - Studii si proiecte");
        else if (categ == u"e")
            group = QStringLiteral("C/e - Cheltuieli asimilate");
        else
            group = QStringLiteral("C - Alte cheltuieli");
    }
    QString source = text(c.SURSA);
    if (source == u"02")
        source = QStringLiteral("02 Buget local");
    else if (source == u"07")
        source = QStringLiteral("07 Credite interne");
    else if (source == u"10")
        source = QStringLiteral("10 Venituri proprii");
    const QString sep = QStringLiteral(" / ");
    return text(c.CAPITOL) + sep + group + sep + source + sep + text(c.TITLU);
}

// Every field must pass. An empty filter field passes anything, and a set one must equal the
// entry's field. A filter with CATEG "b" therefore never matches an A or B entry, whose CATEG is
// empty.
bool MatchesFilter(const TInvestitie& position, const ClassificationFilter& filter) {
    const Classification& c = classification(position.GRUP);
    auto ok = [](const QString& pattern, const char16_t* value) {
        return pattern.isEmpty() || pattern == QString::fromUtf16(value);
    };
    return ok(filter.CAPITOL, c.CAPITOL) && ok(filter.GRUPA, c.GRUPA) &&
           ok(filter.CATEG, c.CATEG) && ok(filter.SURSA, c.SURSA) && ok(filter.TITLU, c.TITLU);
}

// Scans in GRUP order, so the lowest GRUP wins: "70.02" gives 11, "84.02" gives 24, and an unknown
// chapter gives 0.
int FirstClassificationOfChapter(const QString& chapter) {
    for (int g = 1; g <= kClassificationCount; ++g)
        if (QString::fromUtf16(classification(g).CAPITOL) == chapter)
            return g;
    return 0;
}

} // namespace corvalis
