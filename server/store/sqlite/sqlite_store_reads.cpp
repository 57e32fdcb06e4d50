/*
 * The SQLite store's reads. Each method takes a statement from statements_, binds its values,
 * steps it and passes each row to the caller's callback. When the method returns, the Use resets
 * the statement. A callback that runs the same SQL again gets a fresh statement of its own.
 */
#include "record_rows.h"
#include "sqlite_store.h"
#include "statement.h"

void SqliteStore::eachRecord(const RecordQuery& query,
                             const std::function<void(const Record&)>& take) {
    auto rows = statements_.use(kRecordRowsSql);
    for (const std::string& value : recordRowsValues(query))
        rows->bind(value);
    // One Record is reused and overwritten for every row, so take must copy whatever it keeps
    // beyond the call.
    Record record;
    while (rows->step()) {
        record.number = rows->integer(0);
        record.receivedAt = rows->text(1);
        // The seven columns fill Goods in its member order, barcode through guige.
        record.goods = {rows->text(2), rows->text(3), rows->text(4), rows->text(5),
                        rows->text(6), rows->text(7), rows->text(8)};
        record.voidedAt = rows->text(9);
        record.voidReason = rows->text(10);
        take(record);
    }
}

void SqliteStore::eachCatalogEntry(const std::string& search,
                                   const std::function<void(const CatalogEntry&)>& take) {
    auto rows =
        statements_.use("SELECT barcode, name, guige, price FROM catalog "
                        "WHERE instr(barcode, ?1) > 0 OR instr(name, ?1) > 0 ORDER BY barcode");
    rows->bind(search);
    while (rows->step())
        take({rows->text(0), rows->text(1), rows->text(2), rows->text(3)});
}

// The text as one FTS5 phrase, in which a trigram index finds it anywhere in a column.
const char* SqliteStore::catalogSearchCandidatesSql() const {
    // Wraps $4 in double quotes and doubles any quote inside it, so ab"c becomes "ab""c". FTS5
    // then reads the whole text as one phrase, not as query syntax.
    return "rowid IN (SELECT rowid FROM catalog_search WHERE catalog_search MATCH "
           "'\"' || replace($4, '\"', '\"\"') || '\"')";
}

void SqliteStore::eachRow(const char* sql, const std::vector<std::string>& values,
                          const std::function<void(const Row&)>& take) {
    auto rows = statements_.use(sql);
    for (size_t i = 0; i < values.size(); ++i)
        rows->bind(("$" + std::to_string(i + 1)).c_str(), values[i]);
    // Sized once from the column count and overwritten for each row, like the Record above.
    Row row(size_t(rows->columns()));
    while (rows->step()) {
        for (size_t column = 0; column < row.size(); ++column)
            row[column] = rows->text(int(column));
        take(row);
    }
}
