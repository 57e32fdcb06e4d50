#include "write_queue.h"

WriteQueue::WriteQueue(const std::string& databaseUrl)
    : store_(openStore(databaseUrl)), writer_([this] { writeUntilStopped(); }) {}

WriteQueue::~WriteQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_one();
    writer_.join();
}

void WriteQueue::submit(std::string shopId, Record record, Done done) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(shopId), std::move(record), std::move(done)});
    }
    queued_.notify_one();
}

void WriteQueue::writeUntilStopped() {
    std::vector<Entry> batch;
    while (true) {
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            batch.swap(queue_);
        }
        write(batch);
        batch.clear();
    }
}

void WriteQueue::write(std::vector<Entry>& batch) {
    std::vector<std::exception_ptr> errors(batch.size());
    try {
        store_->inBatch([&] {
            for (size_t i = 0; i < batch.size(); ++i) {
                try {
                    store_->inBatch([&] {
                        const Entry& entry = batch[i];
                        if (const auto* goods = std::get_if<Store::Goods>(&entry.record))
                            store_->saveGoods(entry.shopId, *goods);
                        else
                            store_->appendCounts(entry.shopId,
                                                 std::get<std::vector<Store::Count>>(entry.record));
                    });
                } catch (...) {
                    errors[i] = std::current_exception();
                }
            }
        });
    } catch (...) {
        // The batch as a whole did not commit: nothing of it is stored.
        for (auto& error : errors)
            if (!error)
                error = std::current_exception();
    }
    for (size_t i = 0; i < batch.size(); ++i)
        batch[i].done(errors[i]);
}
