/*
 * Reads the database through Statement: eachRecord streams one shop's journal rows of one kind
 * within a time window to a callback, eachCatalogEntry streams catalog entries matching a search,
 * and goodsOf and countsOf gather eachRecord's rows into vectors.
 */
#include "statement.h"
#include "store.h"

namespace {

// Until any ISO 8601 time of this program's years.
const char* const kOpenEnd = "9999";

} // namespace

void Store::eachRecord(const RecordQuery& query, const std::function<void(const Record&)>& take) {
    // A count row takes its name from the shop's own goods unless that name is empty, then from
    // the catalog, then ''. The last condition keeps voided rows only when its bound value is
    // true.
    Statement rows(
        db_, "SELECT j.record, j.received_at, j.barcode, "
             "CASE WHEN j.kind = 'goods' THEN j.name ELSE COALESCE(NULLIF(g.name, ''), c.name, '') "
             "END, j.goods_no, j.price, j.price2, j.amount, j.guige, "
             "COALESCE(v.voided_at, ''), COALESCE(v.reason, '') "
             "FROM journal j LEFT JOIN voids v ON v.record = j.record "
             "LEFT JOIN shop_goods g ON j.kind = 'count' AND g.shop_id = j.shop_id "
             "AND g.barcode = j.barcode "
             "LEFT JOIN catalog c ON j.kind = 'count' AND c.barcode = j.barcode "
             "WHERE j.shop_id = ? AND j.kind = ? AND j.received_at >= ? AND j.received_at < ? "
             "AND (? OR v.record IS NULL) ORDER BY j.record");
    // The bind order follows the placeholders. An empty until becomes kOpenEnd, so received_at
    // text that starts with a four-digit year below 9999 sorts before it.
    rows.bind(query.shopId)
        .bind(std::string(query.kind == RecordKind::StockIn ? "goods" : "count"))
        .bind(query.since)
        .bind(std::string(query.until.empty() ? kOpenEnd : query.until))
        .bind(static_cast<long long>(query.withVoid));
    // Reused for every row: each field is assigned anew, so nothing carries over from the previous
    // row. take sees it only for the length of its call.
    Record record;
    while (rows.step()) {
        record.number = rows.integer(0);
        record.receivedAt = rows.text(1);
        record.goods = {rows.text(2), rows.text(3), rows.text(4), rows.text(5),
                        rows.text(6), rows.text(7), rows.text(8)};
        record.voidedAt = rows.text(9);
        record.voidReason = rows.text(10);
        take(record);
    }
}

void Store::eachCatalogEntry(const std::string& search,
                             const std::function<void(const CatalogEntry&)>& take) {
    // ?1 appears twice and takes one bound value, so the barcode and the name are matched against
    // the same search.
    Statement rows(db_, "SELECT barcode, name, guige, price FROM catalog "
                        "WHERE instr(barcode, ?1) > 0 OR instr(name, ?1) > 0 ORDER BY barcode");
    rows.bind(search);
    while (rows.step())
        take({rows.text(0), rows.text(1), rows.text(2), rows.text(3)});
}

std::vector<Store::Goods> Store::goodsOf(const std::string& shopId) {
    std::vector<Goods> goods;
    // An empty since and until cover every record, and false leaves voided records out.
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
