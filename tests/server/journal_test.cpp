// The SQLite store's layout migrations from the databases of former versions.
#include "sqlite_schema.h"
#include "sqlite_store.h"
#include "statement.h"
#include "temporary_directory.h"

#include <gtest/gtest.h>

namespace {

// The layout databases had before the journal, as those versions created it, with no
// user_version set.
const char* const kLayoutBeforeTheJournal = R"(
CREATE TABLE shops (shop_id TEXT PRIMARY KEY, password_hash TEXT NOT NULL);
CREATE TABLE catalog (barcode TEXT PRIMARY KEY,
    name TEXT NOT NULL, guige TEXT NOT NULL, price TEXT NOT NULL);
CREATE TABLE goods (shop_id TEXT NOT NULL, barcode TEXT NOT NULL,
    name TEXT NOT NULL, goods_no TEXT NOT NULL, price TEXT NOT NULL, price2 TEXT NOT NULL,
    amount TEXT NOT NULL, guige TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    PRIMARY KEY (shop_id, barcode));
CREATE INDEX goods_by_barcode ON goods (barcode, updated_at);
CREATE TABLE stocktake (id INTEGER PRIMARY KEY,
    shop_id TEXT NOT NULL, barcode TEXT NOT NULL, amount TEXT NOT NULL,
    received_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));
CREATE INDEX stocktake_by_shop ON stocktake (shop_id, id);
INSERT INTO shops VALUES ('100001', 'hash-1'), ('200002', 'hash-2');
INSERT INTO catalog VALUES ('6900000000017', '可乐', '330ml', '3.50');
INSERT INTO goods VALUES
    ('100001', '6900000000024', '雪碧', 'S-1', '3.00', '2.80', '24', '330ml',
     '2026-03-01T08:00:00.000Z'),
    ('200002', '6900000000024', '雪碧 大', 'S-9', '6.00', '5.50', '6', '2L',
     '2026-03-01T09:00:00.000Z');
INSERT INTO stocktake (shop_id, barcode, amount, received_at) VALUES
    ('100001', '6900000000024', '20', '2026-03-01T08:30:00.000Z'),
    ('100001', '6900000000017', '5', '2026-03-01T10:00:00.000Z'),
    ('200002', '6900000000024', '4', '2026-03-01T07:00:00.000Z');
)";

// Each test gets its own temporary directory holding shop.db; executeRaw goes through the raw
// SQLite API, so setting up the old layout does not run the store's own opening code.
class JournalTest : public ::testing::Test {
protected:
    const std::string directory = makeTemporaryDirectory();
    const std::string path = directory + "/shop.db";

    void TearDown() override { std::filesystem::remove_all(directory); }

    void executeRaw(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        // The error text is copied before sqlite3_free releases it, so the assertion can still
        // print it after the database is closed.
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(result, SQLITE_OK) << message;
    }
    long long userVersion() {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        long long version = -1;
        {
            Statement query(db, "PRAGMA user_version");
            query.step();
            version = query.integer(0);
        }
        sqlite3_close(db);
        return version;
    }
};

TEST_F(JournalTest, ADatabaseOfTheFormerLayoutKeepsEveryRow) {
    executeRaw(kLayoutBeforeTheJournal);
    // Opened twice: the first opening migrates the old file, and the second must find the same
    // rows in the migrated layout.
    for (int opening = 0; opening < 2; ++opening) {
        SqliteStore store(path);
        EXPECT_EQ(store.shops(), (std::vector<std::string>{"100001", "200002"}));
        const auto goods = store.goodsOf("100001");
        ASSERT_EQ(goods.size(), 1u);
        EXPECT_EQ(goods[0].name, "雪碧");
        EXPECT_EQ(goods[0].goodsNo, "S-1");
        EXPECT_EQ(goods[0].price2, "2.80");
        EXPECT_EQ(goods[0].amount, "24");
        EXPECT_EQ(store.goodsOf("200002").size(), 1u);
        const auto counts = store.countsOf("100001");
        ASSERT_EQ(counts.size(), 2u);
        EXPECT_EQ(counts[0].barcode, "6900000000024");
        EXPECT_EQ(counts[0].receivedAt, "2026-03-01T08:30:00.000Z");
        EXPECT_EQ(counts[1].amount, "5");
        EXPECT_EQ(store.countsOf("200002").size(), 1u);
        // Lookups by barcode reach the catalog row and both shops' goods rows; for 6900000000024
        // the name of shop 200002 is expected, the row with the later updated_at, 09:00 over
        // 08:00.
        EXPECT_EQ(store.findGoods("6900000000017")->name, "可乐");
        EXPECT_EQ(store.findGoods("6900000000024")->name, "雪碧 大");
    }
    EXPECT_EQ(userVersion(), schemaVersion());
    // Record numbers follow the order the rows arrived in, whichever table they came from.
    std::vector<std::string> order;
    SqliteStore store(path);
    // Record numbers start at 1 and index the vector; substr(11, 5) takes the hours and minutes
    // from each received timestamp.
    for (const auto kind : {Store::RecordKind::StockIn, Store::RecordKind::Count})
        for (const char* shop : {"100001", "200002"})
            store.eachRecord({shop, kind, {}, {}, false}, [&](const Store::Record& record) {
                order.resize(std::max<size_t>(order.size(), size_t(record.number)));
                order[size_t(record.number) - 1] = record.receivedAt.substr(11, 5);
            });
    // The five times interleave both tables and both shops: the 07:00 count of 200002, the 08:00
    // goods of 100001, its 08:30 count, the 09:00 goods of 200002 and the 10:00 count of 100001.
    EXPECT_EQ(order, (std::vector<std::string>{"07:00", "08:00", "08:30", "09:00", "10:00"}));
}

TEST_F(JournalTest, ADatabaseFromANewerVersionIsLeftAlone) {
    // A user_version one past schemaVersion marks the file as newer; opening must throw and leave
    // that version untouched.
    executeRaw("PRAGMA user_version = " + std::to_string(schemaVersion() + 1));
    EXPECT_THROW(SqliteStore{path}, std::runtime_error);
    EXPECT_EQ(userVersion(), schemaVersion() + 1);
}

} // namespace
