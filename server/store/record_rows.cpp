#include "record_rows.h"

namespace {

// Until any ISO 8601 time of this program's years.
const char* const kOpenEnd = "9999";

} // namespace

// A count carries no name of its own: it takes the shop's goods' name (g, joined by the key
// the two tables share), else the catalogue's. The catalogue is looked up only for a barcode
// whose goods have no name, so it is never joined whole.
#define RECORD_NAME                                                                                \
    "CASE WHEN j.kind = 'goods' THEN j.name ELSE COALESCE(NULLIF(g.name, ''), "                    \
    "(SELECT c.name FROM catalog c WHERE c.barcode = j.barcode), '') END"
#define RECORD_VOID_JOIN "LEFT JOIN voids v ON v.record = j.record "
#define RECORD_JOINS                                                                               \
    RECORD_VOID_JOIN "LEFT JOIN shop_goods g ON g.shop_id = j.shop_id AND g.barcode = j.barcode "

const char* const kRecordNameSql = RECORD_NAME;
const char* const kRecordJoinsSql = RECORD_JOINS;
const char* const kRecordVoidJoinSql = RECORD_VOID_JOIN;

const char* const kRecordRowsSql =
    "SELECT j.record, j.received_at, j.barcode, " RECORD_NAME
    ", j.goods_no, j.price, j.price2, j.amount, j.guige, "
    "COALESCE(v.voided_at, ''), COALESCE(v.reason, '') "
    "FROM journal j " RECORD_JOINS
    "WHERE j.shop_id = $1 AND j.kind = $2 AND j.received_at >= $3 AND j.received_at < $4 "
    "AND (CAST($5 AS INTEGER) = 1 OR v.record IS NULL) ORDER BY j.record";

#undef RECORD_NAME
#undef RECORD_JOINS
#undef RECORD_VOID_JOIN

std::vector<std::string> recordRowsValues(const Store::RecordQuery& query) {
    return {query.shopId, query.kind == Store::RecordKind::StockIn ? "goods" : "count", query.since,
            query.until.empty() ? kOpenEnd : query.until, query.withVoid ? "1" : "0"};
}

const char* const kJournalTotalsColumnsSql =
    "j.kind, CASE WHEN v.record IS NULL THEN 0 ELSE 1 END, count(*) ";

void addJournalRows(Store::JournalTotals& totals, const std::string& kind,
                    const std::string& voided, const std::string& rows) {
    const long long number = std::stoll(rows);
    if (voided == "1")
        totals.voids += number;
    else if (kind == "goods")
        totals.stockIns += number;
    else
        totals.counts += number;
}
