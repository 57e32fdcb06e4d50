#pragma once

#include "store.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The writers of goods records and stocktake counts, as many as the store lets write at once
// (one on SQLite), each on its own connection. A free writer takes whatever queued into its
// next transaction, so one commit serves many requests; each record fails alone. A request is
// told its outcome only after its batch committed.
class WriteQueue {
public:
    using Record = decltype(Store::Submission::record);
    // Called on a writer's thread: no error once the record is on disk.
    using Done = std::function<void(std::exception_ptr error)>;

    // Writes through connections of its own to the database the URL names.
    explicit WriteQueue(const std::string& databaseUrl);
    ~WriteQueue(); // writes what is queued, then stops
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    void submit(std::string shopId, Record record, Done done);

private:
    // Every free writer takes what waits. Measured on two cores shared with other work (load
    // average 7 to 11) against a PostgreSQL on the same machine, 8 clients: a second writer
    // that joined only once 16 requests waited never joined, and requests queued behind one
    // connection's round trips, each slowed by the machine's other work (1,088 goods adds per
    // second); writers that take a request as soon as it queues overlap those waits (1,919 per
    // second, and two instances 2,348). On a quiet machine one writer with larger batches had
    // served about a quarter more; the machines the service shares are rarely quiet.
    void writeUntilStopped(Store& store);

    std::vector<std::unique_ptr<Store>> stores_; // one per writer
    std::mutex mutex_;
    std::condition_variable queued_;
    std::vector<Store::Submission> queue_;
    std::vector<Done> waiting_; // beside queue_, one for each submission
    bool stopping_ = false;
    std::vector<std::thread> writers_;
};
