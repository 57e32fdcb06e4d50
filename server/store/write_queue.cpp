/*
 * Runs one writer thread per connection. submit queues a submission and its callback under the
 * mutex. A woken writer takes everything queued, saves it in one call and reports each outcome.
 * The destructor sets stopping_, wakes every writer and joins them.
 */
#include "write_queue.h"

WriteQueue::WriteQueue(const std::string& databaseUrl) {
    stores_.push_back(openStore(databaseUrl));
    // The first connection reports how many writers the store allows.
    while (int(stores_.size()) < stores_.front()->writers())
        stores_.push_back(openStore(databaseUrl));
    for (const auto& connection : stores_)
        writers_.emplace_back([this, &store = *connection] { writeUntilStopped(store); });
}

WriteQueue::~WriteQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (auto& writer : writers_)
        writer.join();
}

void WriteQueue::submit(std::string shopId, Record record, Done done) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(shopId), std::move(record)});
        waiting_.push_back(std::move(done));
    }
    queued_.notify_one();
}

void WriteQueue::writeUntilStopped(Store& store) {
    std::vector<Store::Submission> batch;
    std::vector<Done> done;
    while (true) {
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Once stopping_ is set, a writer returns only when the queue is empty, so submissions
            // made before destruction are still written.
            if (queue_.empty())
                return;
            batch.swap(queue_);
            done.swap(waiting_);
        }
        std::vector<std::exception_ptr> errors;
        try {
            errors = store.saveSubmissions(batch);
        } catch (...) {
            // The batch as a whole did not commit: nothing of it is stored.
            errors.assign(batch.size(), std::current_exception());
        }
        for (size_t i = 0; i < batch.size(); ++i)
            done[i](errors[i]);
        batch.clear();
        done.clear();
    }
}
