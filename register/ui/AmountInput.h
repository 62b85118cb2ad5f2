// Reading an amount the user typed into the position editor's grid: thousand
// lei, point or comma as decimal separator, at most two decimals, no thousands
// separators. The conversion is exact (fixed point), never through double.
#pragma once

#include "core/Amount.h"

#include <QString>

namespace corvalis {

// True when `text` is a valid amount; then `amount` holds it. An empty (or
// blank) text is valid and means 0. On false `amount` is left unchanged.
bool ParseAmount(const QString& text, Amount& amount);

} // namespace corvalis
