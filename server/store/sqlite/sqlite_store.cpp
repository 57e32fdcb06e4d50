/*
 * Keeps the store in one SQLite file: it opens the file in WAL mode with full sync, brings its
 * layout up to date, then serves reads and writes through cached prepared statements. Every write
 * runs in inTransaction, which opens a transaction, or a savepoint when one is open already, so
 * inBatch's saves commit together while a failing save undoes only its own part. Each write to the
 * journal also brings the tables derived from it up to date for its barcode: the shop's current
 * goods, the stocktake facts and the kept stock-ins. The catalogue import stages its lines in a
 * TEMP table and then moves them in short chunked transactions.
 */
#include "sqlite_store.h"

#include "sqlite_schema.h"
#include "statement.h"
#include "stocktake_facts.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

// On failure SQLite may still hand back a handle, which carries the message and must be closed; a
// null handle means it could not even allocate one. FULLMUTEX lets several threads share the
// connection, with SQLite serialising their calls.
sqlite3* openDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("store: cannot open " + path + ": " + message);
    }
    return db;
}

// The count to merge is found by its record number, bound as $1 right after its journal insert.
const std::string kMergeCountSql = mergeStocktakeFactsSql(
    "SELECT shop_id, barcode, record, amount, received_at FROM journal WHERE record = $1");
const std::string kRebuildStocktakeFactsSql = rebuildStocktakeFactsSql();

} // namespace

// Waits up to 5 s for another connection's lock before failing; WAL lets readers go on while one
// connection writes, and synchronous=FULL syncs the WAL at each commit. A throwing constructor
// runs no destructor, so the handle is closed here.
SqliteStore::SqliteStore(const std::string& path) : db_(openDatabase(path)), statements_(db_) {
    try {
        sqlite3_busy_timeout(db_, 5000);
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=FULL");
        migrate(db_);
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

// Prepared statements are finalised first: sqlite3_close refuses a connection that still has some,
// and leaves it open.
SqliteStore::~SqliteStore() {
    statements_.clear();
    sqlite3_close(db_);
}

long long SqliteStore::statementsPrepared() const {
    return statements_.preparations();
}

void SqliteStore::execute(const char* sql) {
    ::execute(db_, sql);
}

// Errors are ignored: it runs on rollback paths where the transaction may already be gone, and
// throwing there would replace the exception being handled.
void SqliteStore::executeQuietly(const char* sql) noexcept {
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

// Nested inside an open transaction, the work is a savepoint of it. SQLite rolls a whole
// transaction back by itself after some errors (disk full, I/O): the rest of the batch must
// then fail rather than commit one by one, each believed lost by the writer.
template <typename Work> void SqliteStore::inTransaction(Work&& work) {
    // depth_ says one of our transactions is open, yet SQLite is back in autocommit: it rolled
    // that transaction back itself.
    if (depth_ > 0 && sqlite3_get_autocommit(db_))
        throw std::runtime_error("store: the transaction was rolled back after an error");
    const bool nested = !sqlite3_get_autocommit(db_); // ours, or a catalogue import's
    // BEGIN IMMEDIATE takes the write lock at once, so a transaction that reads and then writes
    // cannot hit a busy error halfway. Example: inBatch of three saves opens BEGIN IMMEDIATE, and
    // each save becomes a SAVEPOINT part inside it.
    statements_.use(nested ? "SAVEPOINT part" : "BEGIN IMMEDIATE")->step();
    ++depth_;
    try {
        work();
        statements_.use(nested ? "RELEASE part" : "COMMIT")->step();
        --depth_;
    } catch (...) {
        --depth_;
        // ROLLBACK TO undoes the savepoint's work but leaves it on the stack; RELEASE then removes
        // it, and the outer transaction stays open for the rest of the batch.
        if (nested) {
            executeQuietly("ROLLBACK TO part");
            executeQuietly("RELEASE part");
        } else {
            executeQuietly("ROLLBACK");
        }
        throw;
    }
}

// An existing shop only has its password hash replaced.
void SqliteStore::putShop(const std::string& shopId, const std::string& passwordHash) {
    statements_
        .use("INSERT INTO shops (shop_id, password_hash) VALUES (?, ?) "
             "ON CONFLICT (shop_id) DO UPDATE SET password_hash = excluded.password_hash")
        ->bind(shopId)
        .bind(passwordHash)
        .step();
}

std::optional<std::string> SqliteStore::passwordHash(const std::string& shopId) {
    auto query = statements_.use("SELECT password_hash FROM shops WHERE shop_id = ?");
    query->bind(shopId);
    if (!query->step())
        return std::nullopt;
    return query->text(0);
}

std::vector<std::string> SqliteStore::shops() {
    auto query = statements_.use("SELECT shop_id FROM shops ORDER BY shop_id");
    std::vector<std::string> shops;
    while (query->step())
        shops.push_back(query->text(0));
    return shops;
}

// The catalogue comes first. Otherwise the barcode's latest stock-in in any shop gives the name
// and specification, but its price only when the database holds exactly one shop, so no shop is
// offered another shop's price.
std::optional<Store::CatalogEntry> SqliteStore::findGoods(const std::string& barcode) {
    auto catalog = statements_.use("SELECT name, guige, price FROM catalog WHERE barcode = ?");
    catalog->bind(barcode);
    if (catalog->step())
        return CatalogEntry{barcode, catalog->text(0), catalog->text(1), catalog->text(2)};
    auto entered =
        statements_.use("SELECT name, guige, "
                        "CASE WHEN (SELECT count(*) FROM shops) = 1 THEN price ELSE '' END "
                        "FROM shop_goods WHERE barcode = ? ORDER BY record DESC LIMIT 1");
    entered->bind(barcode);
    if (entered->step())
        return CatalogEntry{barcode, entered->text(0), entered->text(1), entered->text(2)};
    return std::nullopt;
}

// Three writes in one transaction or savepoint: the journal row, the shop's current goods, which
// take this record unconditionally, and the kept stock-in for the stocktake page.
void SqliteStore::saveGoods(const std::string& shopId, const Goods& goods) {
    inTransaction([&] {
        statements_
            .use("INSERT INTO journal (kind, shop_id, barcode, name, goods_no, guige, price, "
                 "price2, amount) VALUES ('goods', ?, ?, ?, ?, ?, ?, ?, ?)")
            ->bind(shopId)
            .bind(goods.barcode)
            .bind(goods.name)
            .bind(goods.goodsNo)
            .bind(goods.guige)
            .bind(goods.price)
            .bind(goods.price2)
            .bind(goods.amount)
            .step();
        // The goods' row below has a rowid of its own, which a new row would make the last one.
        const long long record = sqlite3_last_insert_rowid(db_);
        statements_
            .use("INSERT INTO shop_goods (shop_id, barcode, name, guige, price, price2, "
                 "goods_no, record) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                 "ON CONFLICT (shop_id, barcode) DO UPDATE SET name = excluded.name, "
                 "guige = excluded.guige, price = excluded.price, price2 = excluded.price2, "
                 "goods_no = excluded.goods_no, record = excluded.record")
            ->bind(shopId)
            .bind(goods.barcode)
            .bind(goods.name)
            .bind(goods.guige)
            .bind(goods.price)
            .bind(goods.price2)
            .bind(goods.goodsNo)
            .bind(record)
            .step();
        keepStockIn(shopId, goods.barcode, record, goods.amount);
    });
}

void SqliteStore::keepStockIn(const std::string& shopId, const std::string& barcode,
                              long long record, const std::string& amount) {
    statements_.use(kKeepStockInSql)->bind(shopId).bind(barcode).bind(record).bind(amount).step();
}

void SqliteStore::inBatch(const std::function<void()>& work) {
    inTransaction(work);
}

// Each count is inserted, merged into the stocktake facts and followed by the stock-in pruning for
// its barcode before the next count, because the merge reads the rowid of this very insert. An
// empty list commits an empty transaction.
void SqliteStore::appendCounts(const std::string& shopId, const std::vector<Count>& counts) {
    inTransaction([&] {
        for (const Count& count : counts) {
            statements_
                .use("INSERT INTO journal (kind, shop_id, barcode, amount) "
                     "VALUES ('count', ?, ?, ?)")
                ->bind(shopId)
                .bind(count.barcode)
                .bind(count.amount)
                .step();
            statements_.use(kMergeCountSql.c_str())->bind(sqlite3_last_insert_rowid(db_)).step();
            statements_.use(kPruneStockInsSql)->bind(shopId).bind(count.barcode).step();
        }
    });
}

// The record must belong to shopId: another shop's record answers NoSuchRecord just like a missing
// one. The early returns set the outcome and leave the transaction with nothing written.
Store::VoidOutcome SqliteStore::voidRecord(const std::string& shopId, long long record,
                                           const std::string& reason) {
    auto outcome = VoidOutcome::Voided;
    inTransaction([&] {
        auto row =
            statements_.use("SELECT kind, barcode, EXISTS (SELECT 1 FROM voids WHERE record = ?) "
                            "FROM journal WHERE record = ? AND shop_id = ?");
        row->bind(record).bind(record).bind(shopId);
        if (!row->step()) {
            outcome = VoidOutcome::NoSuchRecord;
            return;
        }
        if (row->integer(2)) {
            outcome = VoidOutcome::AlreadyVoid;
            return;
        }
        statements_.use("INSERT INTO voids (record, reason) VALUES (?, ?)")
            ->bind(record)
            .bind(reason)
            .step();
        // A void changes what the barcode's derived rows follow: a stock-in rebuilds the current
        // goods, a count the stocktake facts, and both rebuild the kept stock-ins.
        if (row->text(0) == "goods")
            refreshCurrentGoods(shopId, row->text(1));
        else
            refreshStocktakeFacts(shopId, row->text(1));
        statements_.use(kForgetStockInsSql)->bind(shopId).bind(row->text(1)).step();
        statements_.use(kRebuildStockInsSql)->bind(shopId).bind(row->text(1)).step();
    });
    return outcome;
}

// The current goods follow the latest stock-in that is not void, so voiding a mistaken
// delivery also takes its name and prices out of the lookup.
void SqliteStore::refreshCurrentGoods(const std::string& shopId, const std::string& barcode) {
    // Deleted first so that a barcode whose stock-ins are all void has no current goods at all;
    // findGoods then falls back to the catalogue or to other shops.
    statements_.use("DELETE FROM shop_goods WHERE shop_id = ? AND barcode = ?")
        ->bind(shopId)
        .bind(barcode)
        .step();
    statements_
        .use("INSERT INTO shop_goods (shop_id, barcode, name, guige, price, price2, "
             "goods_no, record) "
             "SELECT shop_id, barcode, name, guige, price, price2, goods_no, record "
             "FROM journal WHERE shop_id = ? AND kind = 'goods' AND barcode = ? "
             "AND record NOT IN (SELECT record FROM voids) ORDER BY record DESC LIMIT 1")
        ->bind(shopId)
        .bind(barcode)
        .step();
}

// Forgets the barcode's facts and makes them again from the journal.
void SqliteStore::refreshStocktakeFacts(const std::string& shopId, const std::string& barcode) {
    statements_.use(kForgetStocktakeFactsSql)->bind(shopId).bind(barcode).step();
    statements_.use(kRebuildStocktakeFactsSql.c_str())->bind(shopId).bind(barcode).step();
}

// Stores the catalogue with one prepared statement.
// The lines are parsed and checked into a table of the connection's own (TEMP), which takes
// no lock on the database: clerks' records go on being written meanwhile. Only once every line
// passed are they moved into the catalogue, a chunk per short transaction, so the writer
// never waits long. A bad line leaves the catalogue as it was.
class SqliteStore::SqliteCatalogImport : public Store::CatalogImport {
public:
    explicit SqliteCatalogImport(SqliteStore& store) : store_(store) {
        // The catalogue's barcode index takes rows in the file's order, scattered over the
        // whole index: with SQLite's default 2 MB page cache a million lines spend most of
        // their time moving pages between the cache and the WAL. 12 MB halves the time and
        // keeps the import's peak memory near 23 MB.
        store_.execute("PRAGMA cache_size = -12288");
        // The TEMP table lives as long as the connection, so a previous import's lines are cleared
        // before this one.
        store_.execute("CREATE TEMP TABLE IF NOT EXISTS catalog_staging (barcode TEXT PRIMARY "
                       "KEY, name TEXT NOT NULL, guige TEXT NOT NULL, price TEXT NOT NULL)");
        store_.execute("DELETE FROM temp.catalog_staging");
        // The staging inserts share this one open transaction. While it is open, SQLite is out of
        // autocommit, so other writes on this connection become savepoints inside it.
        store_.execute("BEGIN");
        // On a barcode that comes twice, the later line's name, specification and price win.
        staging_ = std::make_unique<Statement>(
            store_.db_, "INSERT INTO temp.catalog_staging (barcode, name, guige, price) "
                        "VALUES (?, ?, ?, ?) ON CONFLICT (barcode) DO UPDATE SET "
                        "name = excluded.name, guige = excluded.guige, price = excluded.price");
    }
    // Without a commit the rollback drops every staged line and the catalogue stays as it was.
    ~SqliteCatalogImport() override {
        staging_.reset();
        if (!committed_)
            store_.executeQuietly("ROLLBACK");
        store_.executeQuietly("DELETE FROM temp.catalog_staging");
        store_.executeQuietly("PRAGMA cache_size = -2000"); // default
    }
    SqliteCatalogImport(const SqliteCatalogImport&) = delete;
    SqliteCatalogImport& operator=(const SqliteCatalogImport&) = delete;

    // reset readies the statement for the next line's values.
    void add(const CatalogEntry& entry) override {
        staging_->bind(entry.barcode).bind(entry.name).bind(entry.guige).bind(entry.price).step();
        staging_->reset();
    }
    // Committing the staging first ends the long transaction, so each chunk below is a transaction
    // of its own. The chunks are ranges of staging rowids, (from, from + kChunk]: with 12,000 rows
    // they are 0 to 5000, 5000 to 10,000 and 10,000 to 15,000, three short transactions.
    void commit() override {
        staging_.reset();
        store_.execute("COMMIT");
        committed_ = true;
        Statement last(store_.db_, "SELECT coalesce(max(rowid), 0) FROM temp.catalog_staging");
        last.step();
        const long long rows = last.integer(0);
        Statement move(store_.db_, "INSERT INTO main.catalog (barcode, name, guige, price) "
                                   "SELECT barcode, name, guige, price FROM temp.catalog_staging "
                                   "WHERE rowid > ? AND rowid <= ? "
                                   "ON CONFLICT (barcode) DO UPDATE SET name = excluded.name, "
                                   "guige = excluded.guige, price = excluded.price");
        for (long long from = 0; from < rows; from += kChunk) {
            store_.inTransaction([&] {
                move.bind(from).bind(from + kChunk).step();
                move.reset();
            });
        }
    }

private:
    // A chunk's transaction is short: a clerk's record waits for one chunk at most.
    static constexpr long long kChunk = 5000;
    SqliteStore& store_;
    std::unique_ptr<Statement> staging_;
    bool committed_ = false;
};

std::unique_ptr<Store::CatalogImport> SqliteStore::importCatalog() {
    return std::make_unique<SqliteCatalogImport>(*this);
}

// The deadline holds for every statement run until the next call, which replaces the handler. An
// interrupted statement fails with SQLITE_INTERRUPT.
void SqliteStore::limitWorkTime(std::chrono::milliseconds limit) {
    workDeadline_ = std::chrono::steady_clock::now() + limit;
    // Every 10,000 steps of the virtual machine (well under a millisecond) a statement asks
    // whether its time is up; a non-zero answer interrupts it.
    sqlite3_progress_handler(
        db_, 10'000,
        [](void* store) {
            return int(std::chrono::steady_clock::now() >
                       static_cast<SqliteStore*>(store)->workDeadline_);
        },
        this);
}

std::string SqliteStore::quickCheck() {
    auto check = statements_.use("PRAGMA quick_check");
    std::string findings;
    while (check->step())
        findings += (findings.empty() ? "" : "; ") + check->text(0);
    return findings;
}

// Drops checks at or before sinceMs for all shops, then counts the shop's checks that remain.
// Example with limit 5: four in the window gives a new check numbered 5; five gives nullopt and
// nothing is inserted. Counting and inserting share one IMMEDIATE transaction, so two attempts at
// once cannot both see four.
std::optional<Store::LoginCheck> SqliteStore::reserveLoginCheck(const std::string& shopId,
                                                                long long nowMs, long long sinceMs,
                                                                int limit) {
    std::optional<LoginCheck> check;
    inTransaction([&] {
        statements_.use("DELETE FROM login_checks WHERE at_ms <= ?")->bind(sinceMs).step();
        auto count =
            statements_.use("SELECT count(*) FROM login_checks WHERE shop_id = ? AND at_ms > ?");
        count->bind(shopId).bind(sinceMs).step();
        const int taken = int(count->integer(0));
        if (taken >= limit)
            return;
        statements_.use("INSERT INTO login_checks (shop_id, at_ms) VALUES (?, ?)")
            ->bind(shopId)
            .bind(nowMs)
            .step();
        check = LoginCheck{sqlite3_last_insert_rowid(db_), taken + 1};
    });
    return check;
}

// Removes one reserved check, so it no longer counts toward its shop's limit.
void SqliteStore::giveBackLoginCheck(long long id) {
    statements_.use("DELETE FROM login_checks WHERE id = ?")->bind(id).step();
}

// The record keeps its number, its received time and, if voided, its void time and reason. The
// derived rows are rebuilt for its barcode, a kept stock-in is added only when it is not void, and
// kept span totals covering its time are forgotten.
void SqliteStore::restoreRecord(const std::string& shopId, RecordKind kind, const Record& record) {
    const Goods& g = record.goods;
    const bool stockIn = kind == RecordKind::StockIn;
    inTransaction([&] {
        // A count's name is not its own: it is read from the goods and the catalogue.
        statements_
            .use("INSERT INTO journal (record, kind, shop_id, barcode, name, goods_no, "
                 "guige, price, price2, amount, received_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            ->bind(record.number)
            .bind(std::string(stockIn ? "goods" : "count"))
            .bind(shopId)
            .bind(g.barcode)
            .bind(stockIn ? g.name : std::string())
            .bind(g.goodsNo)
            .bind(g.guige)
            .bind(g.price)
            .bind(g.price2)
            .bind(g.amount)
            .bind(record.receivedAt)
            .step();
        if (!record.voidedAt.empty())
            statements_.use("INSERT INTO voids (record, voided_at, reason) VALUES (?, ?, ?)")
                ->bind(record.number)
                .bind(record.voidedAt)
                .bind(record.voidReason)
                .step();
        if (stockIn) {
            refreshCurrentGoods(shopId, g.barcode);
            if (record.voidedAt.empty())
                keepStockIn(shopId, g.barcode, record.number, g.amount);
        } else {
            refreshStocktakeFacts(shopId, g.barcode);
            statements_.use(kPruneStockInsSql)->bind(shopId).bind(g.barcode).step();
        }
        forgetSpanTotals(shopId, record.receivedAt);
    });
}

// All four counts come from one statement, so they are read together.
Store::Totals SqliteStore::totals() {
    auto count =
        statements_.use("SELECT (SELECT count(*) FROM shops), (SELECT count(*) FROM catalog), "
                        "(SELECT count(*) FROM journal), (SELECT count(*) FROM voids)");
    count->step();
    return {count->integer(0), count->integer(1), count->integer(2), count->integer(3)};
}
