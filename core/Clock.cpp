/*
 * Keeps one replaceable clock in a function-local static under a mutex; now() calls it when set,
 * otherwise the machine's local time.
 */
#include "core/Clock.h"

#include <QMutex>

namespace corvalis {

namespace {
QMutex clockMutex;
Clock& current() {
    static Clock clock;
    return clock;
}
} // namespace

QDateTime systemNow() {
    return QDateTime::currentDateTime();
}

QDateTime now() {
    QMutexLocker lock(&clockMutex);
    return current() ? current()() : systemNow();
}

void setClock(Clock clock) {
    QMutexLocker lock(&clockMutex);
    current() = std::move(clock);
}

} // namespace corvalis
