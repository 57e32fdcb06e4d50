#include "store.h"

#include <sqlite3.h>

#include <stdexcept>

// A prepared statement with bound text values; finalised when it goes out of scope.
class Store::Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement_); }

    Statement& bind(const std::string& value) {
        sqlite3_bind_text(statement_, ++bound_, value.data(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row is there to read.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            throw std::runtime_error(std::string("store: ") + sqlite3_errmsg(db_));
        return false;
    }
    std::string text(int column) const {
        const auto* value = sqlite3_column_text(statement_, column);
        return value ? std::string(reinterpret_cast<const char*>(value),
                                   size_t(sqlite3_column_bytes(statement_, column)))
                     : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    int bound_ = 0;
};

namespace {

const char* const kSchema = R"(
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
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    PRIMARY KEY (shop_id, barcode));
CREATE INDEX IF NOT EXISTS goods_by_barcode ON goods (barcode, updated_at);
CREATE TABLE IF NOT EXISTS stocktake (
    id INTEGER PRIMARY KEY,
    shop_id TEXT NOT NULL, barcode TEXT NOT NULL, amount TEXT NOT NULL,
    received_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));
CREATE INDEX IF NOT EXISTS stocktake_by_shop ON stocktake (shop_id, id);
)";

} // namespace

Store::Store(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("store: cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    execute("PRAGMA journal_mode=WAL");
    execute("PRAGMA synchronous=FULL");
    execute(kSchema);
}

Store::~Store() {
    sqlite3_close(db_);
}

void Store::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("store: " + message);
    }
}

void Store::executeQuietly(const char* sql) noexcept {
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

void Store::addShop(const std::string& shopId, const std::string& passwordHash) {
    Statement(db_, "INSERT INTO shops (shop_id, password_hash) VALUES (?, ?) "
                   "ON CONFLICT (shop_id) DO UPDATE SET password_hash = excluded.password_hash")
        .bind(shopId)
        .bind(passwordHash)
        .step();
}

std::optional<std::string> Store::passwordHash(const std::string& shopId) {
    Statement query(db_, "SELECT password_hash FROM shops WHERE shop_id = ?");
    query.bind(shopId);
    if (!query.step())
        return std::nullopt;
    return query.text(0);
}

bool Store::shopExists(const std::string& shopId) {
    return passwordHash(shopId).has_value();
}

std::optional<Store::CatalogEntry> Store::findGoods(const std::string& barcode) {
    Statement catalog(db_, "SELECT name, guige, price FROM catalog WHERE barcode = ?");
    catalog.bind(barcode);
    if (catalog.step())
        return CatalogEntry{barcode, catalog.text(0), catalog.text(1), catalog.text(2)};
    Statement entered(db_, "SELECT name, guige, price FROM goods WHERE barcode = ? "
                           "ORDER BY updated_at DESC LIMIT 1");
    entered.bind(barcode);
    if (entered.step())
        return CatalogEntry{barcode, entered.text(0), entered.text(1), entered.text(2)};
    return std::nullopt;
}

void Store::saveGoods(const std::string& shopId, const Goods& goods) {
    Statement(db_,
              "INSERT INTO goods (shop_id, barcode, name, goods_no, price, price2, amount, guige) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (shop_id, barcode) DO UPDATE SET "
              "name = excluded.name, goods_no = excluded.goods_no, price = excluded.price, "
              "price2 = excluded.price2, amount = excluded.amount, guige = excluded.guige, "
              "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')")
        .bind(shopId)
        .bind(goods.barcode)
        .bind(goods.name)
        .bind(goods.goodsNo)
        .bind(goods.price)
        .bind(goods.price2)
        .bind(goods.amount)
        .bind(goods.guige)
        .step();
}

template <typename Work> void Store::inTransaction(Work&& work) {
    const bool nested = !sqlite3_get_autocommit(db_);
    execute(nested ? "SAVEPOINT part" : "BEGIN IMMEDIATE");
    try {
        work();
        execute(nested ? "RELEASE part" : "COMMIT");
    } catch (...) {
        if (nested) {
            executeQuietly("ROLLBACK TO part");
            executeQuietly("RELEASE part");
        } else {
            executeQuietly("ROLLBACK");
        }
        throw;
    }
}

void Store::inBatch(const std::function<void()>& work) {
    inTransaction(work);
}

void Store::appendCounts(const std::string& shopId, const std::vector<Count>& counts) {
    inTransaction([&] {
        for (const Count& count : counts)
            Statement(db_, "INSERT INTO stocktake (shop_id, barcode, amount) VALUES (?, ?, ?)")
                .bind(shopId)
                .bind(count.barcode)
                .bind(count.amount)
                .step();
    });
}

void Store::importCatalog(const std::vector<CatalogEntry>& entries) {
    inTransaction([&] {
        for (const CatalogEntry& entry : entries)
            Statement(db_, "INSERT INTO catalog (barcode, name, guige, price) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT (barcode) DO UPDATE SET name = excluded.name, "
                           "guige = excluded.guige, price = excluded.price")
                .bind(entry.barcode)
                .bind(entry.name)
                .bind(entry.guige)
                .bind(entry.price)
                .step();
    });
}

std::vector<Store::Goods> Store::goodsOf(const std::string& shopId) {
    Statement query(db_, "SELECT barcode, name, goods_no, price, price2, amount, guige FROM goods "
                         "WHERE shop_id = ? ORDER BY barcode");
    query.bind(shopId);
    std::vector<Goods> goods;
    while (query.step())
        goods.push_back({query.text(0), query.text(1), query.text(2), query.text(3), query.text(4),
                         query.text(5), query.text(6)});
    return goods;
}

std::vector<Store::Count> Store::countsOf(const std::string& shopId) {
    Statement query(
        db_, "SELECT barcode, amount, received_at FROM stocktake WHERE shop_id = ? ORDER BY id");
    query.bind(shopId);
    std::vector<Count> counts;
    while (query.step())
        counts.push_back({query.text(0), query.text(1), query.text(2)});
    return counts;
}

std::string Store::quickCheck() {
    Statement check(db_, "PRAGMA quick_check");
    std::string findings;
    while (check.step())
        findings += (findings.empty() ? "" : "; ") + check.text(0);
    return findings;
}
