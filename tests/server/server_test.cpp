/*
 * Drives the shop service end to end over TLS: one in-process service for the whole suite answers
 * the app's JSON messages, while standalone tests check the catalog importer, the price rule, and
 * whole service processes. Fixture tests share one data directory and port set up once, so rows
 * written by one test stay in the database for later ones, and each test keeps to its own barcodes
 * or shop. The process tests start services on fresh data of their own to check the integrity
 * check at startup and that every acknowledged record outlives a SIGKILL.
 */
#include "catalog_import.h"
#include "data_dir.h"
#include "password.h"
#include "service_process.h"
#include "shop_server.h"
#include "sqlite_store.h"
#include "temporary_directory.h"
#include "tls_client.h"

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

// One service for the whole suite, on a free loopback port.
class ShopServiceTest : public ::testing::Test {
protected:
    // Static so all fixture tests share one service; data and port are copied out of it once it is
    // running.
    static inline std::unique_ptr<ServedInProcess> service;
    static inline DataDir data;
    static inline int port = 0;

    static void SetUpTestSuite() {
        service = std::make_unique<ServedInProcess>(freshData());
        data = service->data;
        port = service->port();
    }
    static void TearDownTestSuite() { service.reset(); }

    // Each call builds a new client context from the shared certificate and sends one request,
    // returning its status and body.
    std::pair<int, std::string> post(const std::string& path, const std::string& body) {
        const TlsClientContext client(data.certificatePath());
        const HttpReply reply = postOnce(client, port, path, body);
        return {reply.status, reply.body};
    }
};

TEST_F(ShopServiceTest, AnswersEachMessage) {
    // Whitespace around a JSON body is still accepted, and an unknown path gets 404 with the same
    // failure body.
    const std::tuple<const char*, std::string, int, std::string> cases[] = {
        {"/app/shop/login", R"({"shopid":"100001","fendian":"0","password":"secret"})", 200,
         R"({"success":true})"},
        {"/sh/code/search", R"({"barcode":"6901234567892"})", 200,
         R"({"success":true,"name":"可口可乐","guige":"330ml","price":"3.50"})"},
        {"/sh/code/search", R"({"barcode":"0000000000000"})", 200, R"({"success":false})"},
        {"/sh/code/search", " {\"barcode\":\"6901234567892\"} \r\n\t", 200,
         R"({"success":true,"name":"可口可乐","guige":"330ml","price":"3.50"})"},
        {"/app/goods/add",
         R"({"shopid":"100001","fendian":"0","barcode":"111","name":"n","price":"1","amount":"2"})",
         200, R"({"success":true})"},
        {"/push/msg/check_goods",
         R"({"shopid":"100001","fendian":"0","rows":[{"barcode":"111","amount":"3"}]})", 200,
         R"({"success":true})"},
        {"/app/goods/remove", "{}", 404, R"({"success":false})"},
    };
    for (const auto& [path, body, status, reply] : cases) {
        const auto [gotStatus, gotReply] = post(path, body);
        EXPECT_EQ(gotStatus, status) << path << body;
        EXPECT_EQ(gotReply, reply) << path << body;
    }
}

TEST_F(ShopServiceTest, RefusesWhatItCannotStore) {
    const std::string longName(201, 'n');
    // Each body names an unknown shop, lacks a barcode, is not JSON, has a 201-character or
    // 70,000-character name, a numeric barcode, empty rows, trailing data or a NUL, or a wrong
    // password.
    const std::pair<const char*, std::string> cases[] = {
        {"/app/goods/add", R"({"shopid":"999999","barcode":"1"})"},
        {"/app/goods/add", R"({"shopid":"100001","name":"no barcode"})"},
        {"/app/goods/add", "not json"},
        {"/app/goods/add", R"({"shopid":"100001","barcode":"1","name":")" + longName + R"("})"},
        {"/app/goods/add", R"({"shopid":"100001","barcode":1})"},
        {"/app/goods/add",
         R"({"shopid":"100001","barcode":"1","name":")" + std::string(70000, 'x') + R"("})"},
        {"/push/msg/check_goods", R"({"shopid":"100001","rows":[{}]})"},
        {"/push/msg/check_goods", R"({"shopid":"100001","rows":[]})"},
        {"/app/goods/add", std::string(R"({"shopid":"100001","barcode":"nul"})") + '\0' + "junk"},
        {"/app/goods/add", R"({"shopid":"100001","barcode":"two"} {})"},
        {"/app/shop/login", R"({"shopid":"100001","password":"wrong"})"},
        {"/app/goods/add", R"({"shopid":"100001","barcode":"1","name":"a\u0000b","amount":"1"})"},
        {"/push/msg/check_goods",
         R"({"shopid":"100001","rows":[{"barcode":"\u0000","amount":"1"}]})"},
    };
    for (const auto& [path, body] : cases) {
        const auto [status, reply] = post(path, body);
        EXPECT_NE(status, 0) << body.substr(0, 80);
        // Every refusal must start with the failure object and must not let the text "SQL" reach
        // the client.
        EXPECT_EQ(reply.rfind(R"({"success":false)", 0), 0u)
            << body.substr(0, 80) << " -> " << reply;
        EXPECT_EQ(reply.find("SQL"), std::string::npos);
    }
}

TEST_F(ShopServiceTest, AStockInOrCountWithoutANumberIsRefusedAndNotStored) {
    const auto goods = [](const std::string& amount) {
        return R"({"shopid":"100001","barcode":"amount-test")" + amount + "}";
    };
    const auto count = [](const std::string& amount) {
        return R"({"shopid":"100001","rows":[{"barcode":"amount-test")" + amount + "}]}";
    };
    // Empty, missing, padded, signed with +, in exponent form, or a lone point or sign: both
    // messages must refuse each with a message field, and none may be stored.
    for (const std::string amount :
         {"", R"(,"amount":"")", R"(,"amount":"1..2")", R"(,"amount":"abc")", R"(,"amount":"1e5")",
          R"(,"amount":" 5")", R"(,"amount":"+5")", R"(,"amount":".")", R"(,"amount":"-")"}) {
        EXPECT_EQ(
            post("/app/goods/add", goods(amount)).second.rfind(R"({"success":false,"message":)", 0),
            0u)
            << amount;
        EXPECT_EQ(post("/push/msg/check_goods", count(amount))
                      .second.rfind(R"({"success":false,"message":)", 0),
                  0u)
            << amount;
    }
    SqliteStore store(data.databasePath());
    for (const auto& stored : store.goodsOf("100001"))
        EXPECT_NE(stored.barcode, "amount-test");
    for (const auto& counted : store.countsOf("100001"))
        EXPECT_NE(counted.barcode, "amount-test");
    // A minus sign, a leading or trailing point and leading zeros are all accepted by both
    // messages.
    for (const std::string amount : {"3", "0", "-2", "1.5", ".5", "4.", "007"}) {
        EXPECT_EQ(post("/app/goods/add", goods(R"(,"amount":")" + amount + R"(")")).second,
                  R"({"success":true})")
            << amount;
        EXPECT_EQ(post("/push/msg/check_goods", count(R"(,"amount":")" + amount + R"(")")).second,
                  R"({"success":true})")
            << amount;
    }
}

TEST_F(ShopServiceTest, StoresSqlMetacharactersVerbatim) {
    // The barcode and a name holding a quote, %, _ and a backslash must come back byte for byte.
    const std::string barcode = R"(1'; DROP TABLE goods; --)";
    const auto [status, reply] = post(
        "/app/goods/add",
        R"({"shopid":"100001","barcode":"1'; DROP TABLE goods; --","name":"\"%_\\","amount":"1"})");
    EXPECT_EQ(reply, R"({"success":true})");
    bool found = false;
    for (const auto& goods : SqliteStore(data.databasePath()).goodsOf("100001"))
        found = found || (goods.barcode == barcode && goods.name == "\"%_\\");
    EXPECT_TRUE(found);
}

TEST_F(ShopServiceTest, LocksAShopOutAfterFiveFailures) {
    // Shop 200002 gets a known password; after five wrong tries even the right one gets the
    // lockout message, while shop 100001 still logs in.
    SqliteStore(data.databasePath()).addShop("200002", hashPassword("right"));
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(post("/app/shop/login", R"({"shopid":"200002","password":"wrong"})")
                      .second.find("true"),
                  std::string::npos);
    const std::string locked =
        post("/app/shop/login", R"({"shopid":"200002","password":"right"})").second;
    EXPECT_EQ(locked.rfind(R"({"success":false,"message":"登录失败次数过多)", 0), 0u) << locked;
    EXPECT_EQ(post("/app/shop/login", R"({"shopid":"100001","password":"secret"})").second,
              R"({"success":true})");
}

TEST_F(ShopServiceTest, EveryAcknowledgedRecordOfABurstIsStored) {
    std::atomic<int> acknowledged{0};
    std::vector<std::thread> clients;
    // 8 clients each sending 40 adds make 320 requests; all must be acknowledged, and as many rows
    // with the burst- prefix must be stored.
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < 40; ++i) {
                const std::string body = R"({"shopid":"100001","barcode":"burst-)" +
                                         std::to_string(c) + "-" + std::to_string(i) +
                                         R"(","amount":"1"})";
                if (post("/app/goods/add", body).second == R"({"success":true})")
                    ++acknowledged;
            }
        });
    }
    for (auto& client : clients)
        client.join();
    int stored = 0;
    for (const auto& goods : SqliteStore(data.databasePath()).goodsOf("100001"))
        stored += goods.barcode.rfind("burst-", 0) == 0;
    EXPECT_EQ(acknowledged.load(), 320);
    EXPECT_EQ(stored, acknowledged.load());
}

TEST(CatalogImport, ABadLineNamesItselfAndNothingIsImported) {
    const std::string directory = makeTemporaryDirectory();
    SqliteStore store(directory + "/shop.db");
    // The second line quotes its fields and the quoted name keeps its comma; two lines give a
    // count of 2.
    std::istringstream good(
        "6901234567892,可乐,330ml,3.5\n\"6920202888883\",\"水, 天然\",550ml,2\n");
    EXPECT_EQ(importCatalog(store, good), 2u);
    EXPECT_EQ(store.findGoods("6920202888883")->name, "水, 天然");
    std::istringstream bad("barcode,name,guige,price\n1,a,b,1\n2,a,b,cheap\n");
    try {
        importCatalog(store, bad);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("line 3:", 0), 0u) << error.what();
    }
    EXPECT_FALSE(store.findGoods("1"));
    std::filesystem::remove_all(directory);
}

TEST(CatalogImport, APriceIsDigitsWithAtMostOnePoint) {
    // 999999 passes but 1000000 does not; ".5" and "5." pass but "." does not.
    const std::pair<const char*, bool> cases[] = {
        {"3.50", true}, {"0", true},        {"999999", true}, {".5", true},     {"5.", true},
        {"1e5", false}, {"0x10", false},    {" 5", false},    {"5 ", false},    {"+5", false},
        {"-1", false},  {"inf", false},     {"nan", false},   {"1.2.3", false}, {"", false},
        {".", false},   {"1000000", false},
    };
    for (const auto& [price, accepted] : cases)
        EXPECT_EQ(!catalogEntryProblem({"6900000000001", "n", "g", price}), accepted) << price;
}

TEST(ShopServiceProcess, RefusesToServeADatabaseThatFailsItsIntegrityCheck) {
    const DataDir data = freshData();
    {
        SqliteStore store(data.databasePath());
        // 200 rows with 100-character names make the file span the pages the scribble covers.
        for (int i = 0; i < 200; ++i)
            store.saveGoods("100001",
                            {"c" + std::to_string(i), std::string(100, 'n'), "", "", "", "", ""});
    }
    // Scribbles over the pages after the first: the file still opens, its b-trees are broken.
    std::fstream file(data.databasePath(), std::ios::in | std::ios::out | std::ios::binary);
    // 16 KiB of one repeated byte are written from offset 8192 onward, leaving the file's first
    // pages readable.
    file.seekp(4096 * 2);
    const std::string scribble(4096 * 4, '\x5a');
    file.write(scribble.data(), std::streamsize(scribble.size()));
    file.close();
    // The service must exit with code 1 and mention the integrity check in its output.
    const ServeOutcome outcome = serveUntilExit(data, freePort());
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("integrity check"), std::string::npos) << outcome.output;
    std::filesystem::remove_all(data.path);
}

// Eight clients mix goods adds and counts until the service is killed; every record it
// acknowledged is then found once, field by field.
TEST(ShopServiceProcess, KeepsEveryAcknowledgedRecordThroughAKill) {
    ::signal(SIGPIPE, SIG_IGN); // clients write into connections the kill cut
    const DataDir data = freshData();
    const int port = freePort();
    const TlsClientContext client(data.certificatePath());
    auto service = std::make_unique<ServiceProcess>(data, port);
    std::mutex mutex;
    std::map<std::string, Store::Goods> acknowledgedGoods;
    std::map<std::string, std::string> acknowledgedCounts; // barcode -> amount
    std::atomic<bool> killed{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            // Clients stop once killed is set; otherwise each would go on trying its 2,000
            // requests against a dead port.
            for (int i = 0; !killed && i < 2000; ++i) {
                const std::string barcode = std::to_string(c) + "-" + std::to_string(i);
                // Amounts run from "0.5" to "96.5" (i % 97 plus ".5"), and (c + i) % 2 alternates
                // goods and counts within each client.
                const std::string amount = std::to_string(i % 97) + ".5";
                const bool isGoods = (c + i) % 2 == 0;
                const Store::Goods goods{barcode, "名" + barcode, "K" + barcode, "1." + amount,
                                         "2",     amount,         "g" + barcode};
                const std::string body =
                    isGoods ? R"({"shopid":"100001","barcode":")" + barcode + R"(","name":")" +
                                  goods.name + R"(","goods_no":")" + goods.goodsNo +
                                  R"(","price":")" + goods.price + R"(","price2":"2","amount":")" +
                                  amount + R"(","guige":")" + goods.guige + R"("})"
                            : R"({"shopid":"100001","rows":[{"barcode":")" + barcode +
                                  R"(","amount":")" + amount + R"("}]})";
                const HttpReply reply = postOnce(
                    client, port, isGoods ? "/app/goods/add" : "/push/msg/check_goods", body);
                // Only replies that report success are recorded; requests that failed around the
                // kill are not expected in the store.
                if (reply.body != R"({"success":true})")
                    continue;
                std::lock_guard lock(mutex);
                if (isGoods)
                    acknowledgedGoods[barcode] = goods;
                else
                    acknowledgedCounts[barcode] = amount;
            }
        });
    }
    // Polls every 20 ms until 200 records are acknowledged, so the kill lands while traffic is
    // still flowing.
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(mutex);
        if (acknowledgedGoods.size() + acknowledgedCounts.size() >= 200)
            break;
    }
    service->kill(SIGKILL);
    // killed is set only after SIGKILL, so the clients are still sending when the process dies.
    killed = true;
    for (auto& thread : clients)
        thread.join();

    service = std::make_unique<ServiceProcess>(data, port); // recovers the WAL
    // That service is stopped at once, before the test opens the store directly.
    service.reset();
    SqliteStore store(data.databasePath());
    std::map<std::string, Store::Goods> storedGoods;
    for (const auto& goods : store.goodsOf("100001"))
        storedGoods[goods.barcode] = goods;
    std::map<std::string, std::vector<std::string>> storedCounts;
    for (const auto& count : store.countsOf("100001"))
        storedCounts[count.barcode].push_back(count.amount);
    EXPECT_GE(acknowledgedGoods.size() + acknowledgedCounts.size(), 200u);
    for (const auto& [barcode, goods] : acknowledgedGoods) {
        const auto found = storedGoods.find(barcode);
        ASSERT_NE(found, storedGoods.end()) << barcode;
        const auto& stored = found->second;
        EXPECT_EQ(std::tie(stored.name, stored.goodsNo, stored.price, stored.price2, stored.amount,
                           stored.guige),
                  std::tie(goods.name, goods.goodsNo, goods.price, goods.price2, goods.amount,
                           goods.guige))
            << barcode;
    }
    for (const auto& [barcode, amount] : acknowledgedCounts)
        EXPECT_EQ(storedCounts[barcode], std::vector<std::string>{amount}) << barcode;
    std::filesystem::remove_all(data.path);
}

} // namespace
