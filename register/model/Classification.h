// The fixed model of the 30 classifications that the Form 14 template knows.
// GRUP (1..30) indexes it. Constants only: no file or setting changes them.
#pragma once

#include "register/model/Investitie.h"

#include <QString>
#include <array>

namespace corvalis {

struct Classification {
    const char16_t* CAPITOL;
    const char16_t* GRUPA;
    const char16_t* CATEG;
    const char16_t* SURSA;
    const char16_t* TITLU;
    int RANDMODEL; // template row of credit row I of the classification's last block
};

inline constexpr int kClassificationCount = 30;

// Entry of classification `grup` (1..30); the caller guarantees the range.
const Classification& classification(int grup);

// The first classification (GRUP) of budget chapter `chapter` ("70.02");
// 0 when no classification has it.
int FirstClassificationOfChapter(const QString& chapter);

// "51.02 / C/c - Studii si proiecte / 02 Buget local / 71"; empty outside 1..30.
QString ClassificationLabel(int number);

// A totals row of the template: which classifications add into it. An empty
// pattern matches any value; others must be equal (not a prefix).
struct ClassificationFilter {
    int row = 0;
    QString CAPITOL, GRUPA, CATEG, SURSA, TITLU;
};

// The caller guarantees position.GRUP in 1..30.
bool MatchesFilter(const TInvestitie& position, const ClassificationFilter& filter);

} // namespace corvalis
