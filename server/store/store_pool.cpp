/*
 * Lends pooled connections: borrow takes one from the free list under the mutex, waiting on
 * returned_ while it is empty, and each Loan's destructor puts it back and wakes one waiter.
 */
#include "store_pool.h"

StorePool::StorePool(const std::string& databaseUrl, int connections,
                     std::chrono::milliseconds limit)
    : limit_(limit) {
    open(databaseUrl, connections);
}

StorePool::StorePool(const std::string& databaseUrl, int connections) {
    open(databaseUrl, connections);
}

void StorePool::open(const std::string& databaseUrl, int connections) {
    for (int i = 0; i < connections; ++i)
        free_.push_back(openStore(databaseUrl));
}

StorePool::Loan StorePool::borrow() {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [this] { return !free_.empty(); });
    std::unique_ptr<Store> store = std::move(free_.back());
    free_.pop_back();
    // Unlocked before the limit is set, so that its round trip does not hold other borrowers back.
    lock.unlock();
    try {
        if (limit_)
            store->limitWorkTime(*limit_);
    } catch (...) {
        // This Loan's destructor returns the connection to the pool before the error propagates.
        Loan giveBack(*this, std::move(store));
        throw;
    }
    return Loan(*this, std::move(store));
}

StorePool::Loan::~Loan() {
    {
        std::lock_guard lock(pool_.mutex_);
        pool_.free_.push_back(std::move(store_));
    }
    pool_.returned_.notify_one();
}
