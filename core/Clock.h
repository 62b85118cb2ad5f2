// The one clock of the program. Everything that stamps a date or a time (the
// daily pack, history entries, backup names, the service's records) asks it,
// so tests can set the day without touching the machine's clock.
#pragma once

#include <QDate>
#include <QDateTime>

#include <functional>

namespace corvalis {

using Clock = std::function<QDateTime()>;

// The machine's local time.
QDateTime systemNow();

// The program's clock: the machine's unless a test set another.
QDateTime now();
inline QDate today() {
    return now().date();
}

// Replaces the program's clock (an empty one restores the machine's).
void setClock(Clock clock);

} // namespace corvalis
