// One position of the investment register and the list of them. A value type:
// copying a record copies its texts.
#pragma once

#include "core/Amount.h"

#include <QString>
#include <QVector>
#include <array>

namespace corvalis {

// Credit rows: 0 = I (commitment appropriations), 1 = II (budget appropriations).
// Columns: 0 spent so far, 1 budget of ANUL, 2..4 the next three years, 5 later years.
using AmountGrid = std::array<std::array<Amount, 6>, 2>;

struct TInvestitie {
    qint64 IDINV = 0; // 0: not stored yet; up to what the 10-digit column holds
    int ANUL = 0;
    int GRUP = 0; // 1..30; 0: no classification chosen
    int LINIE = 0;
    QString TIP = QStringLiteral("P"); // "P" project, "S" template amount without projects
    QString NUME;
    AmountGrid V{};

    bool operator==(const TInvestitie&) const = default;
};

using TInvestitieList = QVector<TInvestitie>;

} // namespace corvalis
