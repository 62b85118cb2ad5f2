// The service's workers: password hashing and checking, and the work of a
// command (account files, copies, the reply file), so that the event loop only
// moves bytes. A few threads (from the number of cores) and a bounded queue:
// work offered beyond the bound is refused at once, never piled up.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

namespace corvalis::service {

class WorkerPool {
public:
    // threads <= 0: one less than the cores, at least one (the loop keeps a core).
    WorkerPool(int threads, int maxQueued);
    ~WorkerPool(); // waits for the work already started

    int threads() const { return pool_.maxThreadCount(); }
    int pending() const { return pending_.load(); }
    bool full() const { return pending_.load() >= maxQueued_; }

    // Runs `work` on a worker, then `done` with its result on the thread of
    // `receiver`, which must outlive the pool (its owner: the pool waits for
    // its work when it goes, and a result that comes too late is dropped with
    // the receiver's pending events). `done` checks what it touches itself.
    // `urgent` work goes before the rest and is taken even when the queue is
    // full (it is bounded elsewhere: one command per connection). False when refused.
    template <class R>
    bool submit(QObject* receiver, std::function<R()> work, std::function<void(R)> done,
                bool urgent = false) {
        if (!urgent && full())
            return false;
        ++pending_;
        auto* counter = &pending_;
        pool_.start(
            [receiver, counter, work = std::move(work), done = std::move(done)]() mutable {
                auto result = std::make_shared<R>(work());
                --*counter;
                QMetaObject::invokeMethod(
                    receiver, [result, done = std::move(done)] { done(std::move(*result)); },
                    Qt::QueuedConnection);
            },
            urgent ? 1 : 0);
        return true;
    }

private:
    QThreadPool pool_;
    std::atomic<int> pending_{0};
    int maxQueued_;
};

} // namespace corvalis::service
