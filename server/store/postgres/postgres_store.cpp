/*
 * Implements the store over one PostgreSQL connection, migrating the schema before any other call.
 * The journal table takes every stock-in and count. shop_goods, the stocktake facts and the kept
 * stock-ins are derived tables: single statements update them as records arrive, and refresh steps
 * rebuild them for one shop and barcode after a void or restore. Writes that need atomicity go
 * through inTransaction, which opens BEGIN at the outermost level and a savepoint inside any open
 * transaction, tracking its own nesting in depth_. Listings stream row by row through the
 * connection's single-row mode.
 */
#include "postgres_store.h"

#include "postgres_schema.h"
#include "record_rows.h"
#include "stocktake_facts.h"

#include <stdexcept>

namespace {

// One statement, so one round trip: the count, its stocktake facts and the kept stock-ins.
const std::string kAppendCountSql =
    "WITH stored AS (INSERT INTO journal (kind, shop_id, barcode, amount) "
    "VALUES ('count', $1, $2, $3) RETURNING shop_id, barcode, record, amount, received_at), "
    "counted AS (" +
    mergeStocktakeFactsSql("SELECT * FROM stored") + " RETURNING shop_id, barcode, previous) " +
    postgresPruneStockInsSql("counted");
// Built once and kept as a string, so the pointer from c_str() stays valid for every call that
// passes it.
const std::string kRebuildStocktakeFactsSql = rebuildStocktakeFactsSql();

} // namespace

// Migration runs before anything else; if it throws, the constructor fails and no store exists
// over an unmigrated database or one from a newer program.
PostgresStore::PostgresStore(const std::string& url) : connection_(url) {
    migratePostgres(connection_);
}

// Nested inside an open transaction, the work is a savepoint of it. Once the connection
// was lost, the transaction is gone with everything in it: the rest of the batch must fail
// rather than commit one by one on a new connection, and the batch must not report a COMMIT
// that had nothing to commit as success.
void PostgresStore::inTransaction(const std::function<void()>& work) {
    // depth_ above zero while the server reports no open transaction means the connection was
    // reset inside the work. Example: a batch of three records loses its connection on the second;
    // without this check, the third would BEGIN on the new connection and commit alone.
    if (depth_ > 0 && !connection_.inTransaction())
        throw std::runtime_error("store: the transaction was lost with its connection");
    // Nesting is read from the server, not from depth_, so a catalogue import's BEGIN also turns
    // this into a savepoint. Every level reuses the name part; PostgreSQL resolves a repeated name
    // to the newest savepoint, so each level undoes only its own work.
    const bool nested = connection_.inTransaction(); // ours, or a catalogue import's
    connection_.execute(nested ? "SAVEPOINT part" : "BEGIN");
    ++depth_;
    try {
        work();
        // A COMMIT on a freshly reset, idle connection would not fail, so the loss must be caught
        // before it.
        if (!connection_.inTransaction())
            throw std::runtime_error("store: the transaction was lost with its connection");
        connection_.execute(nested ? "RELEASE part" : "COMMIT");
        --depth_;
    } catch (...) {
        --depth_;
        // ROLLBACK TO keeps the savepoint, so it is then released, leaving the outer transaction
        // as it was before this call. The quiet calls keep the original exception as the one
        // rethrown.
        if (nested) {
            connection_.executeQuietly("ROLLBACK TO part");
            connection_.executeQuietly("RELEASE part");
        } else {
            connection_.executeQuietly("ROLLBACK");
        }
        throw;
    }
}

// The counter lives on the connection and is never reset, so statements prepared again after a
// reconnect count again.
long long PostgresStore::statementsPrepared() const {
    return connection_.statementsPrepared();
}

// A batch is one transaction; each record's own inTransaction inside it becomes a savepoint.
void PostgresStore::inBatch(const std::function<void()>& work) {
    inTransaction(work);
}

// An upsert: an existing shop keeps its id and only its password hash is replaced.
void PostgresStore::putShop(const std::string& shopId, const std::string& passwordHash) {
    connection_.run("INSERT INTO shops (shop_id, password_hash) VALUES ($1, $2) "
                    "ON CONFLICT (shop_id) DO UPDATE SET password_hash = excluded.password_hash",
                    {shopId, passwordHash});
}

std::optional<std::string> PostgresStore::passwordHash(const std::string& shopId) {
    const auto found =
        connection_.runPrepared("SELECT password_hash FROM shops WHERE shop_id = $1", {shopId});
    // Only the first row is read; the ON CONFLICT (shop_id) in putShop implies there is at most
    // one.
    if (!found.rows())
        return std::nullopt;
    return found.text(0, 0);
}

std::vector<std::string> PostgresStore::shops() {
    const auto found = connection_.run("SELECT shop_id FROM shops ORDER BY shop_id");
    std::vector<std::string> shops;
    for (int row = 0; row < found.rows(); ++row)
        shops.push_back(found.text(row, 0));
    return shops;
}

// The shared catalogue wins. Otherwise the newest shop_goods row of any shop supplies name and
// guige, with the price only when exactly one shop exists; with two shops the price comes back as
// an empty string.
std::optional<Store::CatalogEntry> PostgresStore::findGoods(const std::string& barcode) {
    auto found = connection_.runPrepared(
        "SELECT name, guige, price FROM catalog WHERE barcode = $1", {barcode});
    if (!found.rows())
        found =
            connection_.runPrepared("SELECT name, guige, "
                                    "CASE WHEN (SELECT count(*) FROM shops) = 1 THEN price ELSE '' "
                                    "END FROM shop_goods WHERE barcode = $1 "
                                    "ORDER BY record DESC LIMIT 1",
                                    {barcode});
    if (!found.rows())
        return std::nullopt;
    return CatalogEntry{barcode, found.text(0, 0), found.text(0, 1), found.text(0, 2)};
}

// One statement, so one round trip and atomic without a savepoint of its own: the writer
// already keeps each record in a savepoint, and a round trip is most of a record's cost.
// Writers run side by side, so the current goods keep the highest record number, whichever
// transaction reaches them first.
void PostgresStore::saveGoods(const std::string& shopId, const Goods& goods) {
    // The target column lists differ in order, so the same parameters land in different places: $4
    // is goods_no in both tables, and $8 is the amount of both the journal row and the kept
    // stock-in.
    connection_.runPrepared(
        "WITH stored AS (INSERT INTO journal (kind, shop_id, barcode, name, goods_no, "
        "guige, price, price2, amount) "
        "VALUES ('goods', $1, $2, $3, $4, $5, $6, $7, $8) RETURNING record), "
        "kept AS (INSERT INTO stocktake_stock_ins (shop_id, barcode, record, amount) "
        "SELECT $1, $2, record, $8 FROM stored) "
        "INSERT INTO shop_goods (shop_id, barcode, name, guige, price, price2, "
        "goods_no, record) SELECT $1, $2, $3, $5, $6, $7, $4, record FROM stored "
        "ON CONFLICT (shop_id, barcode) DO UPDATE SET name = excluded.name, "
        "guige = excluded.guige, price = excluded.price, "
        "price2 = excluded.price2, goods_no = excluded.goods_no, "
        "record = excluded.record WHERE shop_goods.record < excluded.record",
        {shopId, goods.barcode, goods.name, goods.goodsNo, goods.guige, goods.price, goods.price2,
         goods.amount});
}

// All counts of one call commit together or not at all; any failure rolls back every count of the
// call.
void PostgresStore::appendCounts(const std::string& shopId, const std::vector<Count>& counts) {
    inTransaction([&] {
        for (const Count& count : counts)
            connection_.runPrepared(kAppendCountSql.c_str(), {shopId, count.barcode, count.amount});
    });
}

Store::VoidOutcome PostgresStore::voidRecord(const std::string& shopId, long long record,
                                             const std::string& reason) {
    auto outcome = VoidOutcome::Voided;
    const std::string number = std::to_string(record);
    // Returning early from the lambda commits a transaction that wrote nothing. A record of
    // another shop matches no row and reads as NoSuchRecord.
    inTransaction([&] {
        // The row lock makes a second instance voiding the same record wait, then see the mark.
        const auto row =
            connection_.run("SELECT kind, barcode, EXISTS (SELECT 1 FROM voids WHERE record = $1) "
                            "FROM journal WHERE record = $1 AND shop_id = $2 FOR UPDATE",
                            {number, shopId});
        if (!row.rows()) {
            outcome = VoidOutcome::NoSuchRecord;
            return;
        }
        // The boolean comes back in PostgreSQL's text form, t or f.
        if (row.text(0, 2) == "t") {
            outcome = VoidOutcome::AlreadyVoid;
            return;
        }
        connection_.run("INSERT INTO voids (record, reason) VALUES ($1, $2)", {number, reason});
        // Only a goods record feeds shop_goods; every other kind is a count and feeds the
        // stocktake facts. The kept stock-ins are rebuilt for the barcode either way.
        if (row.text(0, 0) == "goods")
            refreshCurrentGoods(shopId, row.text(0, 1));
        else
            refreshStocktakeFacts(shopId, row.text(0, 1));
        connection_.run(kForgetStockInsSql, {shopId, row.text(0, 1)});
        connection_.run(kRebuildStockInsSql, {shopId, row.text(0, 1)});
    });
    return outcome;
}

// The current goods follow the latest stock-in that is not void, so voiding a mistaken
// delivery also takes its name and prices out of the lookup.
void PostgresStore::refreshCurrentGoods(const std::string& shopId, const std::string& barcode) {
    // Delete then reinsert the newest goods record that is not void; when every one is void, no
    // row remains and lookups fall back to the catalogue or find nothing.
    connection_.run("DELETE FROM shop_goods WHERE shop_id = $1 AND barcode = $2",
                    {shopId, barcode});
    connection_.run("INSERT INTO shop_goods (shop_id, barcode, name, guige, price, price2, "
                    "goods_no, record) "
                    "SELECT shop_id, barcode, name, guige, price, price2, goods_no, record "
                    "FROM journal WHERE shop_id = $1 AND kind = 'goods' AND barcode = $2 "
                    "AND record NOT IN (SELECT record FROM voids) ORDER BY record DESC LIMIT 1",
                    {shopId, barcode});
}

void PostgresStore::refreshStocktakeFacts(const std::string& shopId, const std::string& barcode) {
    // Forget first, then rebuild, so no fact of a voided record survives.
    connection_.run(kForgetStocktakeFactsSql, {shopId, barcode});
    connection_.run(kRebuildStocktakeFactsSql.c_str(), {shopId, barcode});
}

void PostgresStore::eachRecord(const RecordQuery& query,
                               const std::function<void(const Record&)>& take) {
    // One Record is reused for every row and every field is overwritten each time, so take must
    // copy what it keeps. A stoll failure thrown here is held by the connection and rethrown only
    // after the remaining rows are read.
    Record record;
    connection_.eachRow(kRecordRowsSql, recordRowsValues(query), [&](const PostgresResult& row) {
        record.number = std::stoll(row.text(0, 0));
        record.receivedAt = row.text(0, 1);
        record.goods = {row.text(0, 2), row.text(0, 3), row.text(0, 4), row.text(0, 5),
                        row.text(0, 6), row.text(0, 7), row.text(0, 8)};
        record.voidedAt = row.text(0, 9);
        record.voidReason = row.text(0, 10);
        take(record);
    });
}

void PostgresStore::eachRow(const char* sql, const std::vector<std::string>& values,
                            const std::function<void(const Row&)>& take) {
    Row row;
    connection_.eachRow(sql, values, [&](const PostgresResult& result) {
        // In single-row mode each result holds exactly one row, so row 0 is the current one.
        row.resize(size_t(result.columns()));
        for (size_t column = 0; column < row.size(); ++column)
            row[column] = result.text(0, int(column));
        take(row);
    });
}

void PostgresStore::eachCatalogEntry(const std::string& search,
                                     const std::function<void(const CatalogEntry&)>& take) {
    // strpos matches a plain substring, case-sensitive, so % and _ in the search are ordinary
    // characters.
    connection_.eachRow("SELECT barcode, name, guige, price FROM catalog "
                        "WHERE strpos(barcode, $1) > 0 OR strpos(name, $1) > 0 ORDER BY barcode",
                        {search}, [&](const PostgresResult& row) {
                            take({row.text(0, 0), row.text(0, 1), row.text(0, 2), row.text(0, 3)});
                        });
}

// Returns no check once limit checks are already in the window. Example: limit 5 with 4 newer than
// sinceMs gives a check numbered 5; with 5 already there it gives none. The reservation commits
// with the transaction, so a check that is not needed must be handed back through
// giveBackLoginCheck.
std::optional<Store::LoginCheck> PostgresStore::reserveLoginCheck(const std::string& shopId,
                                                                  long long nowMs,
                                                                  long long sinceMs, int limit) {
    std::optional<LoginCheck> check;
    const std::string since = std::to_string(sinceMs);
    inTransaction([&] {
        // Instances reserving for the same shop take turns; other shops go on at once.
        connection_.runPrepared("SELECT pg_advisory_xact_lock(1, hashtext($1))", {shopId});
        // Old checks of any shop go, but none that another transaction is working on.
        connection_.runPrepared("DELETE FROM login_checks WHERE id IN (SELECT id FROM login_checks "
                                "WHERE at_ms <= $1 FOR UPDATE SKIP LOCKED)",
                                {since});
        // Strictly newer than since, matching the delete above that took everything at or before
        // it.
        const int taken = std::stoi(
            connection_
                .runPrepared("SELECT count(*) FROM login_checks WHERE shop_id = $1 AND at_ms > $2",
                             {shopId, since})
                .text(0, 0));
        if (taken >= limit)
            return;
        const auto id = connection_.runPrepared(
            "INSERT INTO login_checks (shop_id, at_ms) VALUES ($1, $2) RETURNING id",
            {shopId, std::to_string(nowMs)});
        check = LoginCheck{std::stoll(id.text(0, 0)), taken + 1};
    });
    return check;
}

// An id that no longer exists deletes nothing and raises no error.
void PostgresStore::giveBackLoginCheck(long long id) {
    connection_.runPrepared("DELETE FROM login_checks WHERE id = $1", {std::to_string(id)});
}

// Runs no check against the database and always reports ok.
std::string PostgresStore::quickCheck() {
    return "ok";
}

// Stores the catalogue inside one transaction, one row per statement: a file may name a
// barcode twice, and the later line wins.
class PostgresStore::PostgresCatalogImport : public Store::CatalogImport {
public:
    // While the import's BEGIN is open, any inTransaction call on this store becomes a savepoint
    // inside it.
    explicit PostgresCatalogImport(PostgresConnection& connection) : connection_(connection) {
        connection_.execute("BEGIN");
    }
    // The rollback is quiet because the destructor may run while another exception is in flight.
    ~PostgresCatalogImport() override {
        if (!committed_)
            connection_.executeQuietly("ROLLBACK");
    }
    PostgresCatalogImport(const PostgresCatalogImport&) = delete;
    PostgresCatalogImport& operator=(const PostgresCatalogImport&) = delete;

    void add(const CatalogEntry& entry) override {
        connection_.runPrepared(
            "INSERT INTO catalog (barcode, name, guige, price) "
            "VALUES ($1, $2, $3, $4) ON CONFLICT (barcode) DO UPDATE SET "
            "name = excluded.name, guige = excluded.guige, price = excluded.price",
            {entry.barcode, entry.name, entry.guige, entry.price});
    }
    void commit() override {
        connection_.execute("COMMIT");
        // Set only after COMMIT succeeds; if COMMIT throws, the destructor still sends ROLLBACK.
        committed_ = true;
    }

private:
    PostgresConnection& connection_;
    bool committed_ = false;
};

// A bare number in statement_timeout is read by PostgreSQL as milliseconds, and the setting lasts
// for the session.
void PostgresStore::limitWorkTime(std::chrono::milliseconds limit) {
    // A SET takes no bound values; the number is our own.
    connection_.execute(("SET statement_timeout = " + std::to_string(limit.count())).c_str());
}

std::unique_ptr<Store::CatalogImport> PostgresStore::importCatalog() {
    // The import holds the connection by reference and must not outlive this store.
    return std::make_unique<PostgresCatalogImport>(connection_);
}

// The record keeps its own number, and the sequence is moved past the highest stored one after
// each insert. A void is copied with its own time, then the derived tables for the barcode are
// refreshed as for a live record.
void PostgresStore::restoreRecord(const std::string& shopId, RecordKind kind,
                                  const Record& record) {
    const Goods& g = record.goods;
    const bool stockIn = kind == RecordKind::StockIn;
    const std::string number = std::to_string(record.number);
    inTransaction([&] {
        // A count's name is not its own: it is read from the goods and the catalogue.
        connection_.run("INSERT INTO journal (record, kind, shop_id, barcode, name, goods_no, "
                        "guige, price, price2, amount, received_at) "
                        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
                        {number, stockIn ? "goods" : "count", shopId, g.barcode,
                         stockIn ? g.name : std::string(), g.goodsNo, g.guige, g.price, g.price2,
                         g.amount, record.receivedAt});
        // New records are numbered after every copied one.
        connection_.execute("SELECT setval(pg_get_serial_sequence('journal', 'record'), "
                            "(SELECT max(record) FROM journal))");
        // An empty voidedAt means the record is not void.
        if (!record.voidedAt.empty())
            connection_.run("INSERT INTO voids (record, voided_at, reason) VALUES ($1, $2, $3)",
                            {number, record.voidedAt, record.voidReason});
        if (stockIn) {
            refreshCurrentGoods(shopId, g.barcode);
            // A void stock-in is not kept, just as voidRecord drops it.
            if (record.voidedAt.empty())
                connection_.run(kKeepStockInSql, {shopId, g.barcode, number, g.amount});
        } else {
            refreshStocktakeFacts(shopId, g.barcode);
            connection_.run(kPruneStockInsSql, {shopId, g.barcode});
        }
        forgetSpanTotals(shopId, record.receivedAt);
    });
}

Store::Totals PostgresStore::totals() {
    const auto count =
        connection_.run("SELECT (SELECT count(*) FROM shops), (SELECT count(*) FROM catalog), "
                        "(SELECT count(*) FROM journal), (SELECT count(*) FROM voids)");
    // The four counts come back in the select's order: shops, catalogue, journal records, voids.
    return {std::stoll(count.text(0, 0)), std::stoll(count.text(0, 1)),
            std::stoll(count.text(0, 2)), std::stoll(count.text(0, 3))};
}
