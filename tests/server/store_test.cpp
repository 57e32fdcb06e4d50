// The store's behaviour, the same on every back end.
#include "catalog_import.h"
#include "password.h"
#include "store.h"
#include "test_database.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <stdexcept>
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

// Two connections stand for two service instances: a session made through one is known to
// the other, lasts while it is used, and ends with sign-out or after its idle time.
TEST_P(StoreTest, SessionsAreSharedLastWhileUsedAndEnd) {
    const auto signIn = open(), other = open();
    constexpr long long kMinute = 60'000;
    signIn->addSession("hash-a", {"100001", "csrf-a"}, 1 * kMinute, 0, 0);
    signIn->addSession("hash-b", {"200002", "csrf-b"}, 1 * kMinute, 0, 0);
    const auto found = other->useSession("hash-a", 5 * kMinute, 0, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::tie(found->shopId, found->csrfToken),
              (std::tuple<std::string, std::string>{"100001", "csrf-a"}));
    EXPECT_FALSE(other->useSession("hash-x", 5 * kMinute, 0, 0)) << "an unknown token";
    // Used at minute 5, so still alive for a window that starts after minute 1.
    EXPECT_TRUE(other->useSession("hash-a", 9 * kMinute, 4 * kMinute, 0));
    EXPECT_FALSE(other->useSession("hash-b", 9 * kMinute, 4 * kMinute, 0)) << "idle since minute 1";
    other->endSession("hash-a");
    EXPECT_FALSE(signIn->useSession("hash-a", 9 * kMinute, 0, 0)) << "signed out";
    // A new session clears the idle ones away.
    signIn->addSession("hash-c", {"100001", "csrf-c"}, 20 * kMinute, 10 * kMinute, 0);
    EXPECT_FALSE(signIn->useSession("hash-b", 20 * kMinute, 0, 0));
    EXPECT_TRUE(signIn->useSession("hash-c", 20 * kMinute, 0, 0));
}

// PostgreSQL's text cannot hold a NUL: there the value is refused, never cut at it.
TEST_P(StoreTest, ATextWithANulIsKeptWholeOrRefused) {
    const auto store = open();
    store->addShop("100001", hashPassword("secret"));
    const std::string name("abc\0def", 7);
    try {
        store->saveGoods("100001", {"nul-1", name, "", "1", "1", "1", ""});
    } catch (const std::invalid_argument&) {
        EXPECT_EQ(std::string(GetParam()), "postgresql");
        EXPECT_TRUE(store->goodsOf("100001").empty());
        return;
    }
    ASSERT_EQ(store->goodsOf("100001").size(), 1u);
    EXPECT_EQ(store->goodsOf("100001")[0].name, name);
}

// A catalogue import that is under way holds up no clerk's record.
TEST_P(StoreTest, RecordsAreWrittenWhileACatalogueImportIsUnderWay) {
    const auto importing = open(), clerk = open();
    clerk->addShop("100001", hashPassword("secret"));
    {
        const auto import = importing->importCatalog();
        for (int i = 0; i < 12000; ++i)
            import->add({"69" + std::to_string(1000000 + i), "n", "g", "1"});
        clerk->saveGoods("100001", {"during", "n", "", "1", "1", "1", ""});
        import->commit();
    }
    EXPECT_EQ(clerk->goodsOf("100001").size(), 1u);
    EXPECT_EQ(clerk->totals().catalogEntries, 12000);
    {
        const auto abandoned = importing->importCatalog();
        abandoned->add({"6900000000000", "n", "g", "1"});
    }
    EXPECT_EQ(clerk->totals().catalogEntries, 12000) << "an import never committed";
}

// Work past its time limit is cut off; a new limit lets the same work through.
TEST_P(StoreTest, WorkPastItsTimeLimitIsCutOff) {
    const auto store = open();
    {
        const auto import = store->importCatalog();
        for (int i = 0; i < 20000; ++i)
            import->add({"69" + std::to_string(1000000 + i), "名称" + std::to_string(i), "g", "1"});
        import->commit();
    }
    // Two characters are too few for the trigram index: the search reads every entry.
    store->limitWorkTime(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_ANY_THROW(store->catalogPage("无此", 0, 10));
    store->limitWorkTime(std::chrono::seconds(30));
    EXPECT_TRUE(store->catalogPage("无此", 0, 10).empty());
}

TEST_P(StoreTest, ASessionEndsAtItsLifetimeHoweverBusyAndWhenItsShopsPasswordChanges) {
    const auto store = open();
    constexpr long long kMinute = 60'000;
    store->addShop("100001", hashPassword("old"));
    store->addSession("hash-a", {"100001", "csrf-a"}, 1 * kMinute, 0, 0);
    store->addSession("hash-b", {"200002", "csrf-b"}, 3 * kMinute, 0, 0);
    // Used every minute, yet started at minute 1: gone once the lifetime starts after it.
    for (long long minute = 2; minute <= 5; ++minute)
        EXPECT_TRUE(store->useSession("hash-a", minute * kMinute, 0, 0)) << minute;
    EXPECT_FALSE(store->useSession("hash-a", 6 * kMinute, 0, 1 * kMinute));
    EXPECT_TRUE(store->useSession("hash-b", 6 * kMinute, 0, 1 * kMinute));
    store->addSession("hash-c", {"100001", "csrf-c"}, 7 * kMinute, 0, 0);
    store->addSession("hash-d", {"100001", "csrf-d"}, 7 * kMinute, 0, 0);
    store->addShop("100001", hashPassword("new"));
    EXPECT_FALSE(store->useSession("hash-c", 8 * kMinute, 0, 0));
    EXPECT_FALSE(open()->useSession("hash-d", 8 * kMinute, 0, 0));
    EXPECT_TRUE(store->useSession("hash-b", 8 * kMinute, 0, 0)) << "another shop's session";
}

// Rows restored with their own times: a day of shop 100001, its neighbours on either side,
// and another shop's row on the same day.
TEST_P(StoreTest, AJournalPageIsTheShopsDayNewestFirstFilteredAndPaged) {
    const auto store = open();
    std::istringstream catalog("6900000000017,Cola 可乐,330ml,3.50\n");
    importCatalog(*store, catalog);
    const auto restore = [&](const char* shop, Store::RecordKind kind, long long number,
                             const char* at, const char* barcode, const char* name,
                             const char* voided = "") {
        Store::Record record;
        record.number = number;
        record.receivedAt = at;
        record.goods = {barcode, name, "", "1", "", "2", ""};
        record.voidedAt = voided;
        record.voidReason = *voided ? "typo" : "";
        store->restoreRecord(shop, kind, record);
    };
    using Kind = Store::RecordKind;
    restore("100001", Kind::StockIn, 1, "2026-03-01T23:59:59.999Z", "6900000000017", "Cola");
    restore("100001", Kind::StockIn, 2, "2026-03-02T08:00:00.000Z", "6900000000017", "Cola");
    restore("100001", Kind::Count, 3, "2026-03-02T09:00:00.000Z", "6900000000017", "");
    restore("200002", Kind::StockIn, 4, "2026-03-02T09:30:00.000Z", "6900000000017", "Cola");
    restore("100001", Kind::StockIn, 5, "2026-03-02T10:00:00.000Z", "6911111111111", "50%_off",
            "2026-03-02T10:01:00.000Z");
    restore("100001", Kind::StockIn, 6, "2026-03-02T11:00:00.000Z", "6922222222222", "500_off");
    restore("100001", Kind::StockIn, 7, "2026-03-03T00:00:00.000Z", "6900000000017", "Cola");
    const auto numbers = [&](const std::string& filter, long long offset, int limit) {
        std::vector<long long> found;
        for (const auto& row :
             store->journalPage({"100001", "2026-03-02T00:00:00.000Z", "2026-03-03T00:00:00.000Z",
                                 filter, offset, limit}))
            found.push_back(row.record.number);
        return found;
    };
    using Numbers = std::vector<long long>;
    EXPECT_EQ(numbers("", 0, 100), (Numbers{6, 5, 3, 2}));
    EXPECT_EQ(numbers("", 1, 2), (Numbers{5, 3}));
    EXPECT_EQ(numbers("COLA", 0, 100), (Numbers{3, 2})) << "a count is found by its name too";
    EXPECT_EQ(numbers("%_", 0, 100), (Numbers{5})) << "% and _ stand for themselves";
    EXPECT_EQ(numbers("692222", 0, 100), (Numbers{6}));

    const auto totals = store->journalTotals(
        {"100001", "2026-03-02T00:00:00.000Z", "2026-03-03T00:00:00.000Z", "", 0, 100});
    EXPECT_EQ(std::tuple(totals.stockIns, totals.counts, totals.voids), std::tuple(2, 1, 1));

    // The page as the owner's records page reads it, in one pass where there is a filter:
    // the same totals and rows as the two reads above, at the offset asked for those totals.
    for (const char* filter : {"", "COLA", "%_", "69", "no such goods"}) {
        const Store::JournalPage day{
            "100001", "2026-03-02T00:00:00.000Z", "2026-03-03T00:00:00.000Z", filter, 0, 2};
        const auto whole = store->journalTotals(day);
        long long offsetAskedFor = -1;
        const auto view = store->journalView(day, [&](long long rows) {
            offsetAskedFor = rows;
            return rows > 2 ? 2 : 0; // the second page where there is one
        });
        EXPECT_EQ(offsetAskedFor, whole.rows()) << filter;
        EXPECT_EQ(std::tuple(view.totals.stockIns, view.totals.counts, view.totals.voids),
                  std::tuple(whole.stockIns, whole.counts, whole.voids))
            << filter;
        std::vector<long long> viewed;
        for (const auto& row : view.rows)
            viewed.push_back(row.record.number);
        EXPECT_EQ(viewed, numbers(filter, whole.rows() > 2 ? 2 : 0, 2)) << filter;
    }

    const auto count = store->findRecord("100001", 3);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->kind, Kind::Count);
    EXPECT_EQ(count->record.goods.name, "Cola") << "the shop's goods name the count";
    EXPECT_EQ(store->findRecord("100001", 5)->record.voidReason, "typo");
    EXPECT_FALSE(store->findRecord("100001", 4)) << "another shop's row";
}

// Three days' rows; the first two days are settled, so their totals are kept after the first
// reading. A void in a kept day and a row restored into one must still show.
TEST_P(StoreTest, TotalsPerSpanCountEachDayAndFollowVoidsAndRestoresIntoSettledDays) {
    const auto store = open();
    using Kind = Store::RecordKind;
    const auto restore = [&](const char* shop, Kind kind, long long number, const char* at) {
        Store::Record record;
        record.number = number;
        record.receivedAt = at;
        record.goods = {"6900000000017", "Cola", "", "1", "", "2", ""};
        store->restoreRecord(shop, kind, record);
    };
    restore("100001", Kind::StockIn, 1, "2026-03-01T08:00:00.000Z");
    restore("100001", Kind::Count, 2, "2026-03-01T23:59:59.999Z");
    restore("100001", Kind::StockIn, 3, "2026-03-02T00:00:00.000Z");
    restore("100001", Kind::StockIn, 4, "2026-03-02T12:00:00.000Z");
    restore("100001", Kind::Count, 5, "2026-03-03T09:00:00.000Z");
    restore("200002", Kind::StockIn, 6, "2026-03-01T09:00:00.000Z");
    const std::vector<std::string> bounds{"2026-03-01T00:00:00.000Z", "2026-03-02T00:00:00.000Z",
                                          "2026-03-03T00:00:00.000Z", "2026-03-04T00:00:00.000Z"};
    using Day = std::tuple<long long, long long, long long>; // stock-ins, counts, voids
    const auto days = [&] {
        std::vector<Day> found;
        for (const auto& day : store->journalTotalsPerSpan("100001", bounds, bounds[2]))
            found.emplace_back(day.stockIns, day.counts, day.voids);
        return found;
    };
    const std::vector<Day> expected{{1, 1, 0}, {2, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(days(), expected);
    EXPECT_EQ(days(), expected) << "read again, with the settled days kept";

    ASSERT_EQ(store->voidRecord("100001", 3, "typo"), Store::VoidOutcome::Voided);
    EXPECT_EQ(days(), (std::vector<Day>{{1, 1, 0}, {1, 0, 1}, {0, 1, 0}}));
    restore("100001", Kind::StockIn, 7, "2026-03-01T10:00:00.000Z");
    EXPECT_EQ(days(), (std::vector<Day>{{2, 1, 0}, {1, 0, 1}, {0, 1, 0}}));
    for (size_t span = 0; span + 1 < bounds.size(); ++span) {
        const auto alone =
            store->journalTotals({"100001", bounds[span], bounds[span + 1], "", 0, 100});
        EXPECT_EQ(Day(alone.stockIns, alone.counts, alone.voids), days()[span]) << span;
    }
}

// A shop's counts and stock-ins of three barcodes, with voids of a stock-in and of a count
// between two counts, and two counts of one barcode in one batch.
void writeStocktakeJournal(Store& store) {
    const auto stockIn = [&](const char* barcode, const char* amount) {
        store.saveGoods("100001", {barcode, "n", "", "1", "", amount, ""});
    };
    const auto count = [&](const char* barcode, const char* amount) {
        store.appendCounts("100001", {{barcode, amount, {}}});
    };
    store.addShop("100001", "hash");
    stockIn("A", "5");
    count("A", "3");
    stockIn("A", "4");
    stockIn("A", "2"); // voided below
    count("A", "99");  // voided below
    count("A", "6");
    stockIn("A", "10"); // after the latest count
    stockIn("B", "2");
    count("B", "1");
    store.appendCounts("200002", {{"A", "7", {}}});
    ASSERT_EQ(store.voidRecord("100001", 4, "typo"), Store::VoidOutcome::Voided);
    ASSERT_EQ(store.voidRecord("100001", 5, "typo"), Store::VoidOutcome::Voided);
    store.saveSubmissions({{"100001", std::vector<Store::Count>{{"C", "8", {}}, {"C", "", {}}}}});
}

using StocktakeRow =
    std::tuple<std::string, std::string, std::optional<std::string>, std::vector<std::string>>;

std::vector<StocktakeRow> stocktakeOf(Store& store) {
    std::vector<StocktakeRow> lines;
    for (const auto& line : store.stocktakeLines("100001"))
        lines.emplace_back(line.barcode, line.latest, line.previous, line.stockIns);
    std::sort(lines.begin(), lines.end());
    return lines;
}

const std::vector<StocktakeRow> kStocktakeOfTheJournal{
    {"A", "6", "3", {"4"}}, {"B", "1", std::nullopt, {"2"}}, {"C", "", "8", {}}};

TEST_P(StoreTest, StocktakeLinesPairTheLatestCountWithTheOneBeforeAndTheStockInsBetween) {
    const auto store = open();
    writeStocktakeJournal(*store);
    EXPECT_EQ(stocktakeOf(*store), kStocktakeOfTheJournal);
    // Voiding a barcode's only count takes it off; voiding the latest count makes the one
    // before it the latest again.
    ASSERT_EQ(store->voidRecord("100001", 9, "typo"), Store::VoidOutcome::Voided);
    ASSERT_EQ(store->voidRecord("100001", 6, "typo"), Store::VoidOutcome::Voided);
    EXPECT_EQ(stocktakeOf(*store),
              (std::vector<StocktakeRow>{{"A", "3", std::nullopt, {"5"}}, {"C", "", "8", {}}}));
}

// A barcode's first stock-in comes after other goods were entered and after its first count:
// the stock-in is kept under its own record number, which the shop's goods' rows do not share.
TEST_P(StoreTest, AStockInOfNewGoodsCountsBetweenTheCountsAroundIt) {
    const auto store = open();
    store->addShop("100001", "hash");
    store->saveGoods("100001", {"X", "n", "", "1", "", "1", ""});
    store->appendCounts("100001", {{"A", "10", {}}});
    store->saveGoods("100001", {"A", "n", "", "1", "", "5", ""});
    store->appendCounts("100001", {{"A", "12", {}}});
    EXPECT_EQ(stocktakeOf(*store), (std::vector<StocktakeRow>{{"A", "12", "10", {"5"}}}));
}

// A database in the layout from before the stocktake facts were kept: its journal is all
// there is, and the layout's update makes the facts from it and the catalogue's trigram index.
TEST_P(StoreTest, TheLayoutUpdateMakesTheStocktakeFactsFromTheJournal) {
    writeStocktakeJournal(*open());
    std::istringstream catalog("6900000000017,可乐 Cola,330ml,3.50\n");
    importCatalog(*open(), catalog);
    ASSERT_TRUE(database->executeRaw(
        GetParam() == std::string("sqlite")
            ? "DROP TABLE stocktake_facts; DROP TRIGGER catalog_search_add; "
              "DROP TRIGGER catalog_search_remove; DROP TRIGGER catalog_search_change; "
              "DROP TABLE catalog_search; DROP TABLE journal_span_totals; DROP TABLE "
              "stocktake_stock_ins; "
              "PRAGMA user_version = 5"
            : "DROP TABLE stocktake_facts; DROP INDEX catalog_barcode_trigrams; "
              "DROP INDEX catalog_name_trigrams; DROP TABLE journal_span_totals; DROP TABLE "
              "stocktake_stock_ins; "
              "UPDATE schema_version SET version = 3"));
    const auto updated = open();
    EXPECT_EQ(stocktakeOf(*updated), kStocktakeOfTheJournal);
    const auto found = updated->catalogPage("cOLA", 0, 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].barcode, "6900000000017");
    const std::vector<std::string> bounds{"2000-01-01T00:00:00.000Z", "2001-01-01T00:00:00.000Z",
                                          "9999-01-01T00:00:00.000Z"};
    const auto years = updated->journalTotalsPerSpan("100001", bounds, bounds[1]);
    ASSERT_EQ(years.size(), 2u);
    EXPECT_EQ(years[1].rows(), 11) << "the layout update adds the table of kept totals";
}

TEST_P(StoreTest, TheCatalogueIsSearchedPagedAndEditedEntryByEntry) {
    const auto store = open();
    std::istringstream catalog("1001,Apple 苹果,1kg,5\n1002,Pear,1kg,4\n2001,Apple juice,1L,8\n");
    importCatalog(*store, catalog);
    store->putCatalogEntry({"1002", "Pear 梨", "500g", "4.50"});
    store->putCatalogEntry({"3001", "Plum", "1kg", "6"});
    const auto barcodes = [&](const std::string& search, long long offset, int limit) {
        std::vector<std::string> found;
        for (const auto& entry : store->catalogPage(search, offset, limit))
            found.push_back(entry.barcode);
        return found;
    };
    using Barcodes = std::vector<std::string>;
    EXPECT_EQ(barcodes("", 0, 10), (Barcodes{"1001", "1002", "2001", "3001"}));
    EXPECT_EQ(barcodes("", 1, 2), (Barcodes{"1002", "2001"}));
    EXPECT_EQ(barcodes("apple", 0, 10), (Barcodes{"1001", "2001"}));
    EXPECT_EQ(barcodes("梨", 0, 10), (Barcodes{"1002"}));
    const auto pear = store->catalogEntry("1002");
    ASSERT_TRUE(pear);
    EXPECT_EQ(std::tie(pear->name, pear->guige, pear->price),
              (std::tuple<std::string, std::string, std::string>{"Pear 梨", "500g", "4.50"}));
    EXPECT_FALSE(store->catalogEntry("9999"));
    EXPECT_EQ(store->findGoods("3001")->name, "Plum") << "the lookup answers an added entry";
    // Texts of three characters or more go through the trigram index, which follows edits;
    // quotes and LIKE's own characters stand for themselves.
    store->putCatalogEntry({"3001", "Prune", "1kg", "6"});
    store->putCatalogEntry({"4001", R"(50% "off" deal)", "1", "1"});
    const std::pair<const char*, Barcodes> searches[] = {
        {"ear 梨", {"1002"}}, {"PPLE J", {"2001"}}, {"plu", {}},
        {"rUn", {"3001"}},    {"% \"of", {"4001"}}, {"0_ ", {}},
    };
    for (const auto& [search, found] : searches)
        EXPECT_EQ(barcodes(search, 0, 10), found) << search;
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

// The requests the tool sends most run the same statements again and again: each connection
// parses and plans them once. A statement that is run again must also read afresh, not stay
// on the data of its first run.
TEST_P(StoreTest, TheToolsRequestsPrepareTheirStatementsOncePerConnection) {
    const auto store = open();
    store->addShop("100001", hashPassword("secret"));
    std::istringstream catalog("6900000000017,可乐,330ml,3.50\n");
    importCatalog(*store, catalog);
    const Store::Goods goods{"6900000000024", "豆浆", "", "4.20", "", "1", "500ml"};
    const std::vector<Store::Count> counts{{"6900000000017", "5", {}}};
    long long now = 1000;
    const std::pair<const char*, std::function<void()>> requests[] = {
        {"lookup in the catalogue", [&] { store->findGoods("6900000000017"); }},
        {"lookup of entered goods", [&] { store->findGoods("6900000000024"); }},
        {"lookup miss", [&] { store->findGoods("6900000000031"); }},
        {"goods add",
         [&] {
             store->saveSubmissions({{"100001", goods}});
         }},
        {"count",
         [&] {
             store->saveSubmissions({{"100001", counts}});
         }},
        {"unknown shop",
         [&] {
             store->saveSubmissions({{"nobody", goods}});
         }},
        {"login check",
         [&] {
             store->passwordHash("100001");
             ++now;
             if (const auto check = store->reserveLoginCheck("100001", now, now - 500, 5))
                 store->giveBackLoginCheck(check->id);
         }},
    };
    for (const auto& [name, request] : requests) {
        request();
        const long long prepared = store->statementsPrepared();
        for (int again = 0; again < 5; ++again)
            request();
        EXPECT_EQ(store->statementsPrepared(), prepared) << name;
    }
    EXPECT_EQ(store->goodsOf("100001").size(), 6u);
    EXPECT_EQ(store->countsOf("100001").size(), 6u);
    const auto other = open();
    other->saveGoods("100001", {"6900000000031", "新品", "", "1", "", "1", ""});
    EXPECT_EQ(store->findGoods("6900000000031")->name, "新品")
        << "a kept statement saw an old snapshot";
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
