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
