/*
 * Builds the SQL that keeps stocktake_facts and stocktake_stock_ins in step with the journal. The
 * facts queries are built in layers. liveCounts picks the unvoided count rows, and topTwo folds
 * them into one row per shop and barcode holding the two highest records. insertFacts then upserts
 * that row, merging it with the kept one. The stock-in statements compare goods records with the
 * facts' previous count, so they act on whatever the facts hold when they run.
 */
#include "stocktake_facts.h"

namespace {

// The live counts (journal rows as j) that the condition selects.
std::string liveCounts(const std::string& condition) {
    // The condition is spliced in as SQL text, so it must name the journal as j. The NOT EXISTS on
    // voids leaves voided counts out.
    return "SELECT j.shop_id, j.barcode, j.record, j.amount, j.received_at FROM journal j "
           "WHERE j.kind = 'count' AND " +
           condition + " AND NOT EXISTS (SELECT 1 FROM voids v WHERE v.record = j.record)";
}

// Per shop and barcode, the two highest records of the counts, as one facts row.
std::string topTwo(const std::string& counts) {
    // Example: counts 5, 9 and 12 for one barcode rank 12 as nth 1 and 9 as nth 2, and 5 is
    // dropped, giving latest 12 and previous 9. With a single count, previous and previous_amount
    // are NULL, because max over only NULLs is NULL.
    return "SELECT shop_id, barcode, "
           "max(CASE WHEN nth = 1 THEN record END) AS latest, "
           "max(CASE WHEN nth = 1 THEN amount END) AS latest_amount, "
           "max(CASE WHEN nth = 1 THEN received_at END) AS latest_at, "
           "max(CASE WHEN nth = 2 THEN record END) AS previous, "
           "max(CASE WHEN nth = 2 THEN amount END) AS previous_amount "
           "FROM (SELECT shop_id, barcode, record, amount, received_at, row_number() OVER "
           "(PARTITION BY shop_id, barcode ORDER BY record DESC) AS nth FROM (" +
           counts + ") c) ranked WHERE nth <= 2 GROUP BY shop_id, barcode";
}

// In an upsert: `newer` when the incoming latest count is newer than the kept one.
std::string whenNewer(const std::string& newer, const std::string& older) {
    // Only a strictly higher incoming record wins; on an equal record the kept values stay.
    return "CASE WHEN excluded.latest > stocktake_facts.latest THEN " + newer + " ELSE " + older +
           " END";
}

// A kept facts row and an incoming one each hold their two newest counts; the newest two of
// all four stay. Comparisons with a missing (NULL) previous count are false.
std::string insertFacts(const std::string& facts) {
    // Example: kept 10 and 7, incoming 12 and 8. Incoming is newer, and 8 > 10 fails, so previous
    // becomes the kept 10, giving 12 and 10. With kept 10 and 7 and incoming 9, the incoming is
    // older and 7 > 9 fails, so previous becomes 9.
    const std::string keptPrevious = "stocktake_facts.previous > excluded.latest";
    const std::string incomingPrevious = "excluded.previous > stocktake_facts.latest";
    // SQLite reads ON after a bare SELECT's FROM as a join's: the WHERE keeps it apart.
    return "INSERT INTO stocktake_facts (shop_id, barcode, latest, latest_amount, latest_at, "
           "previous, previous_amount) SELECT * FROM (" +
           facts + ") facts WHERE true ON CONFLICT (shop_id, barcode) DO UPDATE SET latest = " +
           whenNewer("excluded.latest", "stocktake_facts.latest") + ", latest_amount = " +
           whenNewer("excluded.latest_amount", "stocktake_facts.latest_amount") +
           ", latest_at = " + whenNewer("excluded.latest_at", "stocktake_facts.latest_at") +
           ", previous = " +
           whenNewer("CASE WHEN " + incomingPrevious +
                         " THEN excluded.previous ELSE stocktake_facts.latest END",
                     "CASE WHEN " + keptPrevious +
                         " THEN stocktake_facts.previous ELSE excluded.latest END") +
           ", previous_amount = " +
           whenNewer("CASE WHEN " + incomingPrevious +
                         " THEN excluded.previous_amount ELSE stocktake_facts.latest_amount END",
                     "CASE WHEN " + keptPrevious +
                         " THEN stocktake_facts.previous_amount ELSE excluded.latest_amount END");
}

} // namespace

// topTwo reads the counts' columns by name through the alias c.
std::string mergeStocktakeFactsSql(const std::string& counts) {
    return insertFacts(topTwo(counts));
}

// Run before the rebuild. If a void left a barcode with no live counts, the rebuild inserts
// nothing, and the barcode then has no facts row.
const char* const kForgetStocktakeFactsSql =
    "DELETE FROM stocktake_facts WHERE shop_id = $1 AND barcode = $2";

std::string rebuildStocktakeFactsSql() {
    return insertFacts(topTwo(liveCounts("j.shop_id = $1 AND j.barcode = $2")));
}

// With the condition true, every live count in the journal is grouped per shop and barcode.
std::string stocktakeFactsFromJournalSql() {
    return insertFacts(topTwo(liveCounts("true")));
}

// A barcode with no facts row or a NULL previous compares against 0, so all of its live goods rows
// are kept.
#define LIVE_STOCK_INS_AFTER_PREVIOUS_COUNT                                                        \
    "INSERT INTO stocktake_stock_ins (shop_id, barcode, record, amount) "                          \
    "SELECT j.shop_id, j.barcode, j.record, j.amount FROM journal j "                              \
    "LEFT JOIN stocktake_facts f ON f.shop_id = j.shop_id AND f.barcode = j.barcode "              \
    "WHERE j.kind = 'goods' AND j.record > COALESCE(f.previous, 0) "                               \
    "AND j.record NOT IN (SELECT record FROM voids) "

// $3 is bound as text, and the CAST makes the comparison numeric. Example: with previous 12,
// record 15 is inserted and record 10 is not; with no previous count, any record is inserted.
const char* const kKeepStockInSql =
    "INSERT INTO stocktake_stock_ins (shop_id, barcode, record, amount) "
    "SELECT $1, $2, CAST($3 AS BIGINT), $4 WHERE CAST($3 AS BIGINT) > COALESCE("
    "(SELECT previous FROM stocktake_facts WHERE shop_id = $1 AND barcode = $2), 0)";

// With no previous count the subquery is NULL, and record < NULL is never true, so nothing is
// deleted.
const char* const kPruneStockInsSql =
    "DELETE FROM stocktake_stock_ins WHERE shop_id = $1 AND barcode = $2 AND record < "
    "(SELECT previous FROM stocktake_facts WHERE shop_id = $1 AND barcode = $2)";

// A row of the CTE with a NULL previous deletes nothing, for the same reason.
std::string postgresPruneStockInsSql(const std::string& counted) {
    return "DELETE FROM stocktake_stock_ins s USING " + counted +
           " c WHERE s.shop_id = c.shop_id AND s.barcode = c.barcode AND s.record < c.previous";
}

const char* const kForgetStockInsSql =
    "DELETE FROM stocktake_stock_ins WHERE shop_id = $1 AND barcode = $2";

// The macro's text ends in a space, so this AND joins its WHERE by plain literal concatenation.
const char* const kRebuildStockInsSql =
    LIVE_STOCK_INS_AFTER_PREVIOUS_COUNT "AND j.shop_id = $1 AND j.barcode = $2";

const char* const kStockInsFromJournalSql = LIVE_STOCK_INS_AFTER_PREVIOUS_COUNT;

#undef LIVE_STOCK_INS_AFTER_PREVIOUS_COUNT
