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
// (one on SQLite), each on its own connection. A writer takes whatever queued while it was
// writing its previous batch into its next transaction, so one commit serves many requests;
// each record fails alone. The others join in only while a full batch waits. A request is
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
    // Measured on two cores against a PostgreSQL on the same machine: writers that each took
    // a request as soon as it queued made batches of one or two, and with a flush per commit
    // they served about a quarter fewer requests than one writer alone, at 8 clients and at 64.
    static constexpr size_t kFullBatch = 16;
    void writeUntilStopped(Store& store);

    std::vector<std::unique_ptr<Store>> stores_; // one per writer
    std::mutex mutex_;
    std::condition_variable queued_;
    std::vector<Store::Submission> queue_;
    std::vector<Done> waiting_; // beside queue_, one for each submission
    size_t writing_ = 0;        // writers busy with a batch
    bool stopping_ = false;
    std::vector<std::thread> writers_;
};
