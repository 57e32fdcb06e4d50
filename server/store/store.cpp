#include "store.h"

std::vector<Store::Goods> Store::goodsOf(const std::string& shopId) {
    std::vector<Goods> goods;
    eachRecord({shopId, RecordKind::StockIn, {}, {}, false},
               [&](const Record& record) { goods.push_back(record.goods); });
    return goods;
}

std::vector<Store::Count> Store::countsOf(const std::string& shopId) {
    std::vector<Count> counts;
    eachRecord({shopId, RecordKind::Count, {}, {}, false}, [&](const Record& record) {
        counts.push_back({record.goods.barcode, record.goods.amount, record.receivedAt});
    });
    return counts;
}
