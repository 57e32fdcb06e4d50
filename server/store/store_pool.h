#pragma once

#include "store.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A few connections to one database, lent one to a caller at a time, so that callers on
// several threads each work on a connection of their own instead of queueing behind one lock.
// Each loan gets the work time limit anew, when the pool has one.
class StorePool {
public:
    StorePool(const std::string& databaseUrl, int connections, std::chrono::milliseconds limit);
    // Without a limit: for short indexed reads, where setting one would cost a round trip.
    StorePool(const std::string& databaseUrl, int connections);

    // A connection, for as long as the loan lives; waits while all are lent.
    class Loan {
    public:
        Loan(StorePool& pool, std::unique_ptr<Store> store)
            : pool_(pool), store_(std::move(store)) {}
        ~Loan();
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;
        Store& operator*() const { return *store_; }
        Store* operator->() const { return store_.get(); }

    private:
        StorePool& pool_;
        std::unique_ptr<Store> store_;
    };
    Loan borrow();

private:
    void open(const std::string& databaseUrl, int connections);

    const std::optional<std::chrono::milliseconds> limit_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Store>> free_;
};
