/*
 * Store methods written once over the virtual ones. goodsOf and countsOf collect eachRecord's rows
 * into vectors. saveSubmissions nests inBatch calls: the outer call is one transaction and each
 * inner one a savepoint.
 */
#include "store.h"

std::vector<Store::Goods> Store::goodsOf(const std::string& shopId) {
    std::vector<Goods> goods;
    // Open since and until, and void rows left out.
    eachRecord({shopId, RecordKind::StockIn, {}, {}, false},
               [&](const Record& record) { goods.push_back(record.goods); });
    return goods;
}

std::vector<Store::Count> Store::countsOf(const std::string& shopId) {
    std::vector<Count> counts;
    eachRecord({shopId, RecordKind::Count, {}, {}, false}, [&](const Record& record) {
        // The time is the journal row's receivedAt.
        counts.push_back({record.goods.barcode, record.goods.amount, record.receivedAt});
    });
    return counts;
}

std::vector<std::exception_ptr> Store::saveSubmissions(const std::vector<Submission>& batch) {
    std::vector<std::exception_ptr> errors(batch.size());
    inBatch([&] {
        for (size_t i = 0; i < batch.size(); ++i) {
            try {
                // A throw here undoes only this submission's savepoint and is caught below, so the
                // outer transaction still commits the rest.
                inBatch([&] {
                    const Submission& submission = batch[i];
                    if (!shopExists(submission.shopId))
                        throw UnknownShop();
                    if (const auto* goods = std::get_if<Goods>(&submission.record))
                        saveGoods(submission.shopId, *goods);
                    else
                        appendCounts(submission.shopId,
                                     std::get<std::vector<Count>>(submission.record));
                });
            } catch (...) {
                // Entries stay null for the submissions stored. A failure of the outer inBatch
                // itself escapes saveSubmissions instead.
                errors[i] = std::current_exception();
            }
        }
    });
    return errors;
}
