#pragma once

#include "store.h"

#include <string>
#include <vector>

// The journal rows a RecordQuery selects, in SQL that SQLite and PostgreSQL read alike, with
// the columns in Record's order: number, received at, the goods' fields, voided at, reason.
extern const char* const kRecordRowsSql;
// Its parts, for other queries of journal rows (as j): a row's name, and the joins it needs:
// its void mark (as v) and the shop's goods (as g); the void mark's join alone.
extern const char* const kRecordNameSql;
extern const char* const kRecordJoinsSql;
extern const char* const kRecordVoidJoinSql;

// Its values, in the order of $1 to $5, all as text.
std::vector<std::string> recordRowsValues(const Store::RecordQuery& query);

// A group of journal rows as totals count them (the columns: kind, 1 when void else 0, how
// many; the void mark joined as above), and how such a group adds to the totals.
extern const char* const kJournalTotalsColumnsSql;
void addJournalRows(Store::JournalTotals& totals, const std::string& kind,
                    const std::string& voided, const std::string& rows);
