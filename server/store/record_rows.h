#pragma once

#include "store.h"

#include <string>
#include <vector>

// The journal rows a RecordQuery selects, in SQL that SQLite and PostgreSQL read alike, with
// the columns in Record's order: number, received at, the goods' fields, voided at, reason.
extern const char* const kRecordRowsSql;

// Its values, in the order of $1 to $5, all as text.
std::vector<std::string> recordRowsValues(const Store::RecordQuery& query);
