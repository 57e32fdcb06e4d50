#pragma once

#include <string>

// The stocktake page's facts per barcode a shop counted: its latest live count and the live
// count before it (record number, amount, and the latest one's time), in the table
// stocktake_facts. They are kept up to date in the transaction of every count and of every
// void of a count, so the page reads one row per barcode instead of searching the journal.
// The SQL reads alike on SQLite and PostgreSQL.

// Merges the counts that `counts` selects (shop_id, barcode, record, amount, received_at) into
// the facts. The merge keeps the two highest record numbers whatever order the counts come
// in: on PostgreSQL a writer's count may commit after another writer's later one.
std::string mergeStocktakeFactsSql(const std::string& counts);

// The facts of a shop's ($1) barcode ($2), made again from its live counts in the journal:
// after a void, or when a count is restored with its original number.
extern const char* const kForgetStocktakeFactsSql;
std::string rebuildStocktakeFactsSql();

// The facts of every barcode, from the whole journal: for the migration that adds the table.
std::string stocktakeFactsFromJournalSql();

// Beside the facts, the live stock-ins that came after a barcode's previous count (all of a
// barcode's live stock-ins while it has none), in the table stocktake_stock_ins: the page
// reads the few between the two counts from there instead of a shop's whole journal. They are
// kept in the transaction of every stock-in, count and void. A stock-in older than the previous
// count may stay behind where writers overlap; the page reads only the ones between the counts.

// A stock-in ($1 shop, $2 barcode, $3 record, $4 amount), unless it is older than the barcode's
// previous count.
extern const char* const kKeepStockInSql;
// After a count of a shop's ($1) barcode ($2): the stock-ins older than its previous count go.
extern const char* const kPruneStockInsSql;
// The same inside one PostgreSQL statement, after the merge of its counts: the stock-ins older
// than the previous count that the named CTE returns (shop_id, barcode, previous) go.
std::string postgresPruneStockInsSql(const std::string& counted);
// The kept stock-ins of a shop's ($1) barcode ($2), made again from the journal: after a void.
extern const char* const kForgetStockInsSql;
extern const char* const kRebuildStockInsSql;
// All of them, from the whole journal and the facts: for the migration that adds the table.
extern const char* const kStockInsFromJournalSql;
