// The store's behaviour, the same on every back end.
#include "catalog_import.h"
#include "password.h"
#include "store.h"
#include "test_database.h"

#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

class StoreTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        database = makeTestDatabase(GetParam());
        if (!database)
            GTEST_SKIP() << kNoPostgres;
    }
    std::unique_ptr<Store> open() { return openStore(database->url()); }

    std::unique_ptr<TestDatabase> database;
};

INSTANTIATE_TEST_SUITE_P(BackEnds, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(StoreTest, JournalRowsAndVoidMarksCannotBeChangedOrDeleted) {
    open()->saveGoods("100001", {"1", "n", "", "1", "", "1", ""});
    ASSERT_EQ(open()->voidRecord("100001", 1, "typo"), Store::VoidOutcome::Voided);
    EXPECT_EQ(open()->voidRecord("100001", 1, "again"), Store::VoidOutcome::AlreadyVoid);
    EXPECT_EQ(open()->voidRecord("200002", 1, "not theirs"), Store::VoidOutcome::NoSuchRecord);
    for (const char* sql : {"UPDATE journal SET amount = '9'", "DELETE FROM journal",
                            "UPDATE voids SET reason = ''", "DELETE FROM voids"})
        EXPECT_FALSE(database->executeRaw(sql)) << sql;
    std::vector<std::pair<std::string, std::string>> rows;
    open()->eachRecord({"100001", Store::RecordKind::StockIn, {}, {}, true},
                       [&](const Store::Record& record) {
                           rows.emplace_back(record.goods.amount, record.voidReason);
                       });
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"1", "typo"}}));
}

TEST_P(StoreTest, ALearnedPriceIsAnsweredOnlyWhileTheServiceHoldsOneShop) {
    const auto store = open();
    store->addShop("100001", hashPassword("one"));
    std::istringstream catalog("6900000000017,可乐,330ml,3.50\n");
    importCatalog(*store, catalog);
    store->saveGoods("100001", {"6900000000017", "可乐 店内", "", "9.99", "", "1", "1L"});
    store->saveGoods("100001", {"6900000000024", "自制豆浆", "", "4.20", "", "1", "500ml"});
    struct Case {
        bool secondShop;
        const char* barcode;
        std::optional<Store::CatalogEntry> answer;
    };
    const Case cases[] = {
        {false, "6900000000017", Store::CatalogEntry{"6900000000017", "可乐", "330ml", "3.50"}},
        {false, "6900000000024", Store::CatalogEntry{"6900000000024", "自制豆浆", "500ml", "4.20"}},
        {false, "6900000000031", std::nullopt},
        {true, "6900000000017", Store::CatalogEntry{"6900000000017", "可乐", "330ml", "3.50"}},
        {true, "6900000000024", Store::CatalogEntry{"6900000000024", "自制豆浆", "500ml", ""}},
    };
    for (const auto& [secondShop, barcode, answer] : cases) {
        if (secondShop)
            store->addShop("200002", hashPassword("two"));
        const auto found = store->findGoods(barcode);
        ASSERT_EQ(found.has_value(), answer.has_value()) << barcode;
        if (!found)
            continue;
        EXPECT_EQ(std::tie(found->barcode, found->name, found->guige, found->price),
                  std::tie(answer->barcode, answer->name, answer->guige, answer->price))
            << barcode << (secondShop ? " with two shops" : " with one shop");
    }
}

// Several connections stand for several service instances: a burst of guesses spread over
// them still gets only the limit's checks.
TEST_P(StoreTest, ConnectionsShareOneLoginLimit) {
    constexpr int kConnections = 4;
    constexpr int kGuessesEach = 5;
    std::vector<std::unique_ptr<Store>> stores;
    for (int i = 0; i < kConnections; ++i)
        stores.push_back(open());
    std::vector<std::thread> threads;
    std::vector<int> reserved(kConnections, 0);
    for (int i = 0; i < kConnections; ++i)
        threads.emplace_back([&, i] {
            for (int guess = 0; guess < kGuessesEach; ++guess)
                reserved[size_t(i)] +=
                    stores[size_t(i)]->reserveLoginCheck("100001", 2000, 1000, 5).has_value();
        });
    for (auto& thread : threads)
        thread.join();
    int total = 0;
    for (int count : reserved)
        total += count;
    EXPECT_EQ(total, 5);
}

TEST_P(StoreTest, LoginChecksCountInTheirWindowAndAGivenBackCheckFreesItsPlace) {
    const auto store = open();
    std::vector<long long> ids;
    for (int taken = 1; taken <= 3; ++taken) {
        const auto check = store->reserveLoginCheck("100001", 1000 + taken, 0, 3);
        ASSERT_TRUE(check);
        EXPECT_EQ(check->taken, taken);
        ids.push_back(check->id);
    }
    EXPECT_FALSE(store->reserveLoginCheck("100001", 1004, 0, 3));
    EXPECT_TRUE(store->reserveLoginCheck("200002", 1004, 0, 3)) << "another shop is not locked";
    store->giveBackLoginCheck(ids[1]);
    EXPECT_EQ(store->reserveLoginCheck("100001", 1005, 0, 3)->taken, 3);
    // Checks from the window's start or before are forgotten.
    EXPECT_EQ(store->reserveLoginCheck("100001", 1006, 1003, 3)->taken, 2);
}

// The writer hands the store whatever queued as one batch. Each submission must come out as it
// would alone, whether the batch went through whole or a refused row sent it back one by one:
// a refused row and an unknown shop fail alone, and the current goods follow the latest
// stock-in even when one batch holds two of the same barcode.
TEST_P(StoreTest, ABatchStoresEachSubmissionAsItWouldAloneAndFailsOnlyTheBrokenOnes) {
    const auto store = open();
    store->addShop("100001", "hash");
    const std::string refuseRows =
        GetParam() == std::string("sqlite")
            ? "CREATE TRIGGER refuse BEFORE INSERT ON journal WHEN NEW.barcode = 'refused' "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END"
            : "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
              "NEW.barcode = 'refused' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END "
              "$$; CREATE TRIGGER refuse BEFORE INSERT ON journal FOR EACH ROW EXECUTE "
              "FUNCTION refuse()";
    ASSERT_TRUE(database->executeRaw(refuseRows));
    // Quotes, backslashes, commas, braces and the word NULL must arrive as sent.
    const Store::Goods first{"6900000000017", R"("{可乐, NULL}\")", "7", "3.50", "3.00", "24",
                             "330ml"};
    const Store::Goods latest{"6900000000017", "可乐 新", "", "3.80", "", "12", "330ml"};
    const std::vector<Store::Count> counts{{"6900000000017", "5", {}}, {"6900000000024", "", {}}};
    for (const bool withRefusedRow : {false, true}) {
        std::vector<Store::Submission> batch{
            {"100001", first}, {"100001", counts}, {"nobody", latest}, {"100001", latest}};
        if (withRefusedRow)
            batch.push_back({"100001", Store::Goods{"refused", "n", "", "1", "", "1", ""}});
        const auto errors = store->saveSubmissions(batch);
        ASSERT_EQ(errors.size(), batch.size());
        EXPECT_THROW(std::rethrow_exception(errors[2]), Store::UnknownShop);
        for (const size_t stored : {0, 1, 3})
            EXPECT_FALSE(errors[stored])
                << stored << (withRefusedRow ? " beside a refused row" : "");
        if (withRefusedRow) {
            EXPECT_TRUE(errors[4]);
        }
    }
    EXPECT_EQ(store->goodsOf("100001"), (std::vector<Store::Goods>{first, latest, first, latest}));
    std::vector<std::pair<std::string, std::string>> counted;
    for (const auto& count : store->countsOf("100001"))
        counted.emplace_back(count.barcode, count.amount);
    EXPECT_EQ(counted, (std::vector<std::pair<std::string, std::string>>{{"6900000000017", "5"},
                                                                         {"6900000000024", ""},
                                                                         {"6900000000017", "5"},
                                                                         {"6900000000024", ""}}));
    EXPECT_TRUE(store->goodsOf("nobody").empty());
    EXPECT_EQ(store->findGoods("6900000000017")->name, latest.name);
}

} // namespace

// A batch whose connection is lost half way must not report the records before the loss as
// stored, nor store the records after it one by one behind the batch's back: the writer
// would tell the clerks the opposite of what is on disk.
TEST(PostgresStoreTest, ABatchThatLostItsConnectionStoresNothingAndSaysSo) {
    const auto database = makeTestDatabase("postgresql");
    if (!database)
        GTEST_SKIP() << kNoPostgres;
    const auto store = openStore(database->url());
    std::vector<bool> stored;
    const auto save = [&](const char* barcode) {
        try {
            store->inBatch([&] {
                store->saveGoods("100001", {barcode, "n", "", "1", "", "1", ""});
            });
            stored.push_back(true);
        } catch (const std::exception&) {
            stored.push_back(false);
        }
    };
    EXPECT_ANY_THROW(store->inBatch([&] {
        save("1");
        ASSERT_TRUE(database->executeRaw("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                         "WHERE datname = current_database() "
                                         "AND pid <> pg_backend_pid()"));
        save("2");
        save("3");
    }));
    EXPECT_EQ(stored, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(openStore(database->url())->goodsOf("100001").empty());
}
