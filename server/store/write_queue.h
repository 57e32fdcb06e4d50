#pragma once

#include "store.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

// The one writer of goods records and stocktake counts. Whatever queued while the previous
// batch was being written goes into the next transaction, so one fsync serves many requests;
// each record is a savepoint of its own, so a bad one fails alone. A request is told its
// outcome only after its batch committed.
class WriteQueue {
public:
    using Record = std::variant<Store::Goods, std::vector<Store::Count>>;
    // Called on the writer's thread: no error once the record is on disk.
    using Done = std::function<void(std::exception_ptr error)>;

    // Writes through its own connection to the database the URL names.
    explicit WriteQueue(const std::string& databaseUrl);
    ~WriteQueue(); // writes what is queued, then stops
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    void submit(std::string shopId, Record record, Done done);

private:
    struct Entry {
        std::string shopId;
        Record record;
        Done done;
    };
    void writeUntilStopped();
    void write(std::vector<Entry>& batch);

    std::unique_ptr<Store> store_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::vector<Entry> queue_;
    bool stopping_ = false;
    std::thread writer_;
};
