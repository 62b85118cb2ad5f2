/*
 * Implements the service's guards. WindowCounter keeps a mutex-protected count per key over a
 * fixed window that starts at the key's first event; when it is full, it drops expired keys and
 * then the oldest. LoginBackoff keeps doubling delays in three maps (account, address, and the
 * pair) and answers with the longest wait that applies. RefusalLog writes an address's first
 * refusal at once and counts the rest until its single-shot timer flushes them.
 */
#include "remote/service/Guards.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace corvalis::service {

qint64 monotonicMs() {
    // Milliseconds since a fixed monotonic reference; only differences between values carry
    // meaning.
    return QDeadlineTimer::current().deadline();
}

void WindowCounter::prune(qint64 nowMs) {
    // Runs only before a new key is added, and does nothing until the table is full.
    if (entries_.size() < maxKeys_)
        return;
    for (auto it = entries_.begin(); it != entries_.end();)
        it = nowMs - it->start >= window_ ? entries_.erase(it) : std::next(it);
    // Still full of live keys: the oldest windows go first.
    while (entries_.size() >= maxKeys_) {
        auto oldest =
            std::min_element(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.start < b.start; });
        // Each pass removes the key whose window began earliest, until a slot is free.
        entries_.erase(oldest);
    }
}

bool WindowCounter::take(const QString& key, int limit, qint64 nowMs) {
    QMutexLocker lock(&mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        prune(nowMs);
        it = entries_.insert(key, Entry{nowMs, 0});
    } else if (nowMs - it->start >= window_) {
        *it = Entry{nowMs, 0};
    }
    // A refused take counts nothing, so the key stays full until its window ends.
    if (it->count >= limit)
        return false;
    ++it->count;
    return true;
}

int WindowCounter::count(const QString& key, qint64 nowMs) const {
    QMutexLocker lock(&mutex_);
    auto it = entries_.constFind(key);
    // An expired window reads as zero without being removed.
    if (it == entries_.cend() || nowMs - it->start >= window_)
        return 0;
    return it->count;
}

void WindowCounter::reset(const QString& key) {
    QMutexLocker lock(&mutex_);
    entries_.remove(key);
}

qint64 LoginBackoff::remaining(const QHash<QString, Entry>& map, const QString& key,
                               qint64 nowMs) const {
    auto it = map.constFind(key);
    return it == map.cend() ? 0 : std::max<qint64>(0, it->until - nowMs);
}

qint64 LoginBackoff::delayFor(const QString& account, const QString& address, qint64 nowMs) const {
    const QString pair = account + u'\n' + address;
    qint64 accountWait = remaining(accounts_, account, nowMs);
    // A pair that never failed waits for the account at most freshCapMs. Example: 250000 ms left
    // on the account gives a wait of 2000 ms, unless the address itself waits longer.
    if (!pairs_.contains(pair))
        accountWait = std::min(accountWait, limits_.freshCapMs);
    return std::max(
        {remaining(addresses_, address, nowMs), remaining(pairs_, pair, nowMs), accountWait});
}

void LoginBackoff::bump(QHash<QString, Entry>& map, const QString& key, qint64 nowMs) {
    auto it = map.find(key);
    if (it == map.end()) {
        // When the map is full, keys idle longer than the cap are dropped first, then the ones
        // with the oldest last failure.
        if (map.size() >= limits_.maxKeys) {
            // Forget the keys whose last failure is longest ago.
            for (auto j = map.begin(); j != map.end();)
                j = nowMs - j->last > limits_.capMs ? map.erase(j) : std::next(j);
            while (map.size() >= limits_.maxKeys)
                map.erase(
                    std::min_element(map.begin(), map.end(), [](const Entry& a, const Entry& b) {
                        return a.last < b.last;
                    }));
        }
        it = map.insert(key, Entry{});
    } else if (nowMs - it->last > 2 * limits_.capMs) {
        *it = Entry{}; // quiet long enough: start again from the base
    }
    // Example: with base 1000 and cap 300000, the delays go 1000, 2000, 4000 and on up to 256000,
    // then stay at 300000.
    it->delay = it->delay == 0 ? limits_.baseMs : std::min(it->delay * 2, limits_.capMs);
    it->until = nowMs + it->delay;
    it->last = nowMs;
}

void LoginBackoff::failed(const QString& account, const QString& address, qint64 nowMs) {
    // One failure raises all three keys, so the guessing address is slowed on every account.
    bump(accounts_, account, nowMs);
    bump(addresses_, address, nowMs);
    bump(pairs_, account + u'\n' + address, nowMs);
}

void LoginBackoff::succeeded(const QString& account, const QString& address) {
    // Only this account, this address and their pair are cleared; other addresses' pairs with the
    // account keep their delays.
    accounts_.remove(account);
    addresses_.remove(address);
    pairs_.remove(account + u'\n' + address);
}

RefusalLog::RefusalLog(Sink sink, int intervalMs, int maxAddresses, QObject* parent)
    : QObject(parent), sink_(std::move(sink)), intervalMs_(intervalMs),
      maxAddresses_(maxAddresses) {
    // Single-shot: the interval starts at the first new address and is not extended by later
    // refusals.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RefusalLog::flush);
}

RefusalLog::~RefusalLog() {
    // Counts still pending reach the log before the object goes.
    flush();
}

void RefusalLog::refused(const QString& address, const QString& line) {
    auto it = counts_.find(address);
    if (it != counts_.end()) {
        // An address already written in this interval is only counted.
        ++*it;
        return;
    }
    if (counts_.size() >= maxAddresses_) {
        // Once maxAddresses addresses are followed, new ones share one count and get no line of
        // their own.
        ++others_;
        return;
    }
    counts_.insert(address, 0);
    sink_(line);
    if (!timer_.isActive())
        timer_.start(intervalMs_);
}

void RefusalLog::flush() {
    timer_.stop();
    // Addresses refused only once in the interval get no summary line.
    for (auto it = counts_.cbegin(); it != counts_.cend(); ++it)
        if (it.value() > 0)
            sink_(QStringLiteral("refused %1 more from %2 in the last %3 ms")
                      .arg(it.value())
                      .arg(it.key())
                      .arg(intervalMs_));
    if (others_ > 0)
        sink_(QStringLiteral("refused %1 more from other addresses in the last %2 ms")
                  .arg(others_)
                  .arg(intervalMs_));
    // After clearing, the next refusal from any address is written in full again.
    counts_.clear();
    others_ = 0;
}

} // namespace corvalis::service
