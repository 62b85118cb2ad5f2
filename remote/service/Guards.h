// The service's small bookkeeping against abuse: counters over a window of
// time, the back-off after wrong passwords, and the summary of refusals in the
// log. Each keeps at most a bounded number of keys, so a flood of addresses or
// names cannot grow them without end. Times are milliseconds of a monotonic
// clock handed in by the caller (tests move it).
#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace corvalis::service {

// Milliseconds of the machine's monotonic clock.
qint64 monotonicMs();

// How many events each key had in the current window of `windowMs`; a key's
// window starts with its first event. Thread-safe.
class WindowCounter {
public:
    WindowCounter(qint64 windowMs, int maxKeys) : window_(windowMs), maxKeys_(maxKeys) {}
    // Counts one event for `key` when it had fewer than `limit` in its window;
    // false (nothing counted) otherwise.
    bool take(const QString& key, int limit, qint64 nowMs);
    int count(const QString& key, qint64 nowMs) const;
    void reset(const QString& key);

private:
    struct Entry {
        qint64 start = 0;
        int count = 0;
    };
    void prune(qint64 nowMs);
    mutable QMutex mutex_;
    QHash<QString, Entry> entries_;
    qint64 window_;
    int maxKeys_;
};

// The growing delay after wrong passwords, per account and per source address:
// each failure doubles the key's delay, from `baseMs` up to `capMs`; a right
// password clears both. An address that never failed on an account waits for
// that account's delay only up to `freshCapMs`, so its owner logging in from
// elsewhere gets in within seconds while the guessing address waits long.
// Used on the event loop only.
class LoginBackoff {
public:
    struct Limits {
        qint64 baseMs = 1000;
        qint64 capMs = 300000;
        qint64 freshCapMs = 2000;
        int maxKeys = 100000;
    };
    explicit LoginBackoff(Limits limits) : limits_(limits) {}
    // How long a password check for `account` from `address` waits first.
    qint64 delayFor(const QString& account, const QString& address, qint64 nowMs) const;
    void failed(const QString& account, const QString& address, qint64 nowMs);
    void succeeded(const QString& account, const QString& address);

private:
    struct Entry {
        qint64 until = 0; // no check before this time
        qint64 delay = 0; // the delay the next failure doubles
        qint64 last = 0;  // last failure
    };
    qint64 remaining(const QHash<QString, Entry>& map, const QString& key, qint64 nowMs) const;
    void bump(QHash<QString, Entry>& map, const QString& key, qint64 nowMs);
    Limits limits_;
    QHash<QString, Entry> accounts_;
    QHash<QString, Entry> addresses_;
    QHash<QString, Entry> pairs_; // account + address
};

// Refusals in the log, summarised: the first refusal of an address in an
// interval is written as it is, the others of that interval are counted and
// written as one line when the interval ends (or the log is flushed). At most
// `maxAddresses` addresses are followed at once; the rest share one count.
class RefusalLog : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(const QString&)>;
    RefusalLog(Sink sink, int intervalMs, int maxAddresses = 4096, QObject* parent = nullptr);
    ~RefusalLog() override;
    void refused(const QString& address, const QString& line);
    void flush();

private:
    Sink sink_;
    int intervalMs_;
    int maxAddresses_;
    QHash<QString, int> counts_; // more refusals after the first one written
    int others_ = 0;
    QTimer timer_;
};

} // namespace corvalis::service
