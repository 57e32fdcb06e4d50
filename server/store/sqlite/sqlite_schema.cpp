#include "sqlite_schema.h"

#include "statement.h"
#include "stocktake_facts.h"

#include <iterator>
#include <string>

namespace {

#define NOW "(strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))"

// Entry i takes a database from user_version i to i + 1.
const std::string kMigrations[] = {
    // 1: the first layout. Databases made before user_version was kept have these tables
    // already and version 0, hence IF NOT EXISTS.
    R"(
CREATE TABLE IF NOT EXISTS shops (
    shop_id TEXT PRIMARY KEY,
    password_hash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS catalog (
    barcode TEXT PRIMARY KEY,
    name TEXT NOT NULL, guige TEXT NOT NULL, price TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS goods (
    shop_id TEXT NOT NULL, barcode TEXT NOT NULL,
    name TEXT NOT NULL, goods_no TEXT NOT NULL, price TEXT NOT NULL, price2 TEXT NOT NULL,
    amount TEXT NOT NULL, guige TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT )" NOW R"(,
    PRIMARY KEY (shop_id, barcode));
CREATE INDEX IF NOT EXISTS goods_by_barcode ON goods (barcode, updated_at);
CREATE TABLE IF NOT EXISTS stocktake (
    id INTEGER PRIMARY KEY,
    shop_id TEXT NOT NULL, barcode TEXT NOT NULL, amount TEXT NOT NULL,
    received_at TEXT NOT NULL DEFAULT )" NOW R"();
CREATE INDEX IF NOT EXISTS stocktake_by_shop ON stocktake (shop_id, id);
)",
    // 2: the journal. Every stock-in and every count is a row of its own that is never changed;
    // a void is a mark beside it. The shop's current goods are kept apart for the lookup.
    // The rows of the goods and stocktake tables move into the journal in the order received.
    R"(
CREATE TABLE journal (
    record INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL CHECK (kind IN ('goods', 'count')),
    shop_id TEXT NOT NULL, barcode TEXT NOT NULL,
    name TEXT NOT NULL DEFAULT '', goods_no TEXT NOT NULL DEFAULT '',
    guige TEXT NOT NULL DEFAULT '', price TEXT NOT NULL DEFAULT '',
    price2 TEXT NOT NULL DEFAULT '', amount TEXT NOT NULL DEFAULT '',
    received_at TEXT NOT NULL DEFAULT )" NOW R"();
CREATE INDEX journal_by_shop ON journal (shop_id, kind, record);
CREATE TABLE voids (
    record INTEGER PRIMARY KEY REFERENCES journal (record),
    voided_at TEXT NOT NULL DEFAULT )" NOW R"(,
    reason TEXT NOT NULL);
CREATE TABLE shop_goods (
    shop_id TEXT NOT NULL, barcode TEXT NOT NULL,
    name TEXT NOT NULL, guige TEXT NOT NULL, price TEXT NOT NULL, price2 TEXT NOT NULL,
    goods_no TEXT NOT NULL, record INTEGER NOT NULL,
    PRIMARY KEY (shop_id, barcode));
CREATE INDEX shop_goods_by_barcode ON shop_goods (barcode, record);

INSERT INTO journal (kind, shop_id, barcode, name, goods_no, guige, price, price2, amount,
                     received_at)
SELECT kind, shop_id, barcode, name, goods_no, guige, price, price2, amount, received_at FROM (
    SELECT 'goods' AS kind, shop_id, barcode, name, goods_no, guige, price, price2, amount,
           updated_at AS received_at, 0 AS arrival FROM goods
    UNION ALL
    SELECT 'count', shop_id, barcode, '', '', '', '', '', amount, received_at, id FROM stocktake)
ORDER BY received_at, arrival;
INSERT INTO shop_goods (shop_id, barcode, name, guige, price, price2, goods_no, record)
SELECT shop_id, barcode, name, guige, price, price2, goods_no, record FROM journal
WHERE kind = 'goods';
DROP TABLE goods;
DROP TABLE stocktake;

CREATE TRIGGER journal_rows_stay_unchanged BEFORE UPDATE ON journal
BEGIN SELECT RAISE(ABORT, 'journal rows are never changed'); END;
CREATE TRIGGER journal_rows_stay BEFORE DELETE ON journal
BEGIN SELECT RAISE(ABORT, 'journal rows are never deleted'); END;
CREATE TRIGGER voids_stay_unchanged BEFORE UPDATE ON voids
BEGIN SELECT RAISE(ABORT, 'voids are never changed'); END;
CREATE TRIGGER voids_stay BEFORE DELETE ON voids
BEGIN SELECT RAISE(ABORT, 'voids are never deleted'); END;
)",
    // 3: the login throttle's password checks, kept here so a restart does not clear them.
    // IF NOT EXISTS: a service of the version before this one made the table itself.
    R"(
CREATE TABLE IF NOT EXISTS login_checks (
    id INTEGER PRIMARY KEY,
    shop_id TEXT NOT NULL,
    at_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS login_checks_by_shop ON login_checks (shop_id, at_ms);
CREATE INDEX IF NOT EXISTS login_checks_by_time ON login_checks (at_ms);
)",
    // 4: the owner's signed-in browsers, and the indexes the owner's pages read by: a shop's
    // day, and a shop's counts per barcode.
    R"(
CREATE TABLE admin_sessions (
    token_hash TEXT PRIMARY KEY,
    shop_id TEXT NOT NULL,
    csrf_token TEXT NOT NULL,
    last_used_ms INTEGER NOT NULL);
CREATE INDEX admin_sessions_by_time ON admin_sessions (last_used_ms);
CREATE INDEX journal_by_time ON journal (shop_id, received_at, record);
CREATE INDEX journal_by_barcode ON journal (shop_id, kind, barcode, record);
)",
    // 5: when a session started, for its absolute lifetime. Sessions from before it count as
    // started long ago: their owners sign in once more.
    R"(
ALTER TABLE admin_sessions ADD COLUMN started_ms INTEGER NOT NULL DEFAULT 0;
)",
    // 6: the stocktake page's facts per barcode, kept at write time, made from the journal.
    R"(
CREATE TABLE stocktake_facts (
    shop_id TEXT NOT NULL, barcode TEXT NOT NULL,
    latest INTEGER NOT NULL, latest_amount TEXT NOT NULL, latest_at TEXT NOT NULL,
    previous INTEGER, previous_amount TEXT,
    PRIMARY KEY (shop_id, barcode));
)" + stocktakeFactsFromJournalSql(),
    // 7: a trigram index of the catalogue's barcodes and names for the catalogue page's search
    // anywhere in them, which otherwise reads the whole catalogue. It indexes the catalogue's
    // own rows by their rowid (nothing here runs VACUUM, which could renumber them) and
    // follows every change by the triggers.
    R"(
CREATE VIRTUAL TABLE catalog_search USING fts5(barcode, name, content = 'catalog',
    content_rowid = 'rowid', tokenize = 'trigram');
INSERT INTO catalog_search (catalog_search) VALUES ('rebuild');
CREATE TRIGGER catalog_search_add AFTER INSERT ON catalog BEGIN
    INSERT INTO catalog_search (rowid, barcode, name) VALUES (new.rowid, new.barcode, new.name);
END;
CREATE TRIGGER catalog_search_remove AFTER DELETE ON catalog BEGIN
    INSERT INTO catalog_search (catalog_search, rowid, barcode, name)
    VALUES ('delete', old.rowid, old.barcode, old.name);
END;
CREATE TRIGGER catalog_search_change AFTER UPDATE ON catalog BEGIN
    INSERT INTO catalog_search (catalog_search, rowid, barcode, name)
    VALUES ('delete', old.rowid, old.barcode, old.name);
    INSERT INTO catalog_search (rowid, barcode, name) VALUES (new.rowid, new.barcode, new.name);
END;
)",
    // 8: the records chart's kept totals of settled spans of time (days), and the stocktake
    // page's stock-ins since each barcode's previous count, made from the journal.
    R"(
CREATE TABLE journal_span_totals (
    shop_id TEXT NOT NULL, since TEXT NOT NULL, until TEXT NOT NULL,
    stock_ins INTEGER NOT NULL, counts INTEGER NOT NULL, voids INTEGER NOT NULL,
    PRIMARY KEY (shop_id, since, until));
CREATE TABLE stocktake_stock_ins (
    shop_id TEXT NOT NULL, barcode TEXT NOT NULL, record INTEGER NOT NULL,
    amount TEXT NOT NULL,
    PRIMARY KEY (shop_id, barcode, record));
)" + std::string(kStockInsFromJournalSql),
};

#undef NOW

int userVersion(sqlite3* db) {
    Statement query(db, "PRAGMA user_version");
    query.step();
    return int(query.integer(0));
}

} // namespace

int schemaVersion() {
    return int(std::size(kMigrations));
}

void migrate(sqlite3* db) {
    execute(db, "BEGIN IMMEDIATE");
    try {
        const int version = userVersion(db);
        if (version > schemaVersion())
            throw std::runtime_error("store: the database is from a newer version (layout " +
                                     std::to_string(version) + ")");
        for (int next = version; next < schemaVersion(); ++next)
            execute(db, kMigrations[next]);
        // A PRAGMA takes no bound values; the number is our own.
        if (version != schemaVersion())
            execute(db, "PRAGMA user_version = " + std::to_string(schemaVersion()));
        execute(db, "COMMIT");
    } catch (...) {
        execute(db, "ROLLBACK");
        throw;
    }
}
