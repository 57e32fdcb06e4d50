#include "record_rows.h"

namespace {

// Until any ISO 8601 time of this program's years.
const char* const kOpenEnd = "9999";

} // namespace

const char* const kRecordRowsSql =
    "SELECT j.record, j.received_at, j.barcode, "
    "CASE WHEN j.kind = 'goods' THEN j.name ELSE COALESCE(NULLIF(g.name, ''), c.name, '') "
    "END, j.goods_no, j.price, j.price2, j.amount, j.guige, "
    "COALESCE(v.voided_at, ''), COALESCE(v.reason, '') "
    "FROM journal j LEFT JOIN voids v ON v.record = j.record "
    "LEFT JOIN shop_goods g ON j.kind = 'count' AND g.shop_id = j.shop_id "
    "AND g.barcode = j.barcode "
    "LEFT JOIN catalog c ON j.kind = 'count' AND c.barcode = j.barcode "
    "WHERE j.shop_id = $1 AND j.kind = $2 AND j.received_at >= $3 AND j.received_at < $4 "
    "AND (CAST($5 AS INTEGER) = 1 OR v.record IS NULL) ORDER BY j.record";

std::vector<std::string> recordRowsValues(const Store::RecordQuery& query) {
    return {query.shopId, query.kind == Store::RecordKind::StockIn ? "goods" : "count", query.since,
            query.until.empty() ? kOpenEnd : query.until, query.withVoid ? "1" : "0"};
}
