/*
 * Sizes the pool (no count given: cores minus one, at least one; queue bound at least one);
 * threads never expire, and destruction waits for started work.
 */
#include "remote/service/WorkerPool.h"

#include <QThread>
#include <algorithm>

namespace corvalis::service {

WorkerPool::WorkerPool(int threads, int maxQueued) : maxQueued_(std::max(1, maxQueued)) {
    if (threads <= 0)
        threads = std::max(1, QThread::idealThreadCount() - 1);
    pool_.setMaxThreadCount(threads);
    pool_.setExpiryTimeout(-1);
}

WorkerPool::~WorkerPool() {
    pool_.waitForDone();
}

} // namespace corvalis::service
