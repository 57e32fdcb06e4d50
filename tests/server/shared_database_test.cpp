// Two service instances over one PostgreSQL database, as a chain of shops runs them.
#include "password.h"
#include "service_process.h"
#include "store.h"
#include "test_database.h"
#include "tls_client.h"

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char* const kOk = R"({"success":true})";
const char* const kLockedOut = R"({"success":false,"message":"登录失败次数过多，请10分钟后再试"})";

class SharedDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        database = makeTestDatabase("postgresql");
        if (!database)
            GTEST_SKIP() << kNoPostgres;
        // Both instances start together, so they also migrate the empty database together.
        std::thread startB([&] { b = start(portB); });
        a = start(portA);
        startB.join();
        openStore(database->url())->addShop("100001", hashPassword("secret"));
    }
    void TearDown() override { std::filesystem::remove_all(data.path); }

    std::unique_ptr<ServiceProcess> start(int port) {
        return std::make_unique<ServiceProcess>(
            data, port, std::vector<std::string>{"--database", database->url()});
    }
    std::string post(int port, const std::string& path, const std::string& body) {
        return postOnce(client, port, path, body).body;
    }

    std::unique_ptr<TestDatabase> database;
    const DataDir data = freshData(); // its certificate; the records go to PostgreSQL
    const TlsClientContext client{data.certificatePath()};
    const int portA = freePort();
    const int portB = freePort();
    std::unique_ptr<ServiceProcess> a, b;
};

TEST_F(SharedDatabaseTest, FiveWrongPasswordsThroughOneInstanceLockTheShopOnTheOther) {
    for (int guess = 0; guess < 5; ++guess)
        post(portA, "/app/shop/login", R"({"shopid":"100001","password":"guess"})");
    EXPECT_EQ(post(portB, "/app/shop/login", R"({"shopid":"100001","password":"secret"})"),
              kLockedOut);
}

// Eight clients, half on each instance, send stock-ins and counts; one instance is killed
// mid-load. Every record that was acknowledged is stored exactly once, field by field.
TEST_F(SharedDatabaseTest, EveryAcknowledgedRecordSurvivesTheLossOfAnInstanceOnce) {
    constexpr int kClients = 8;
    constexpr int kRequestsEach = 40;
    std::mutex mutex;
    std::map<std::string, Store::Goods> acknowledgedGoods; // by barcode
    std::map<std::string, std::string> acknowledgedCounts; // barcode -> amount
    std::atomic<int> sent{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            const int port = c % 2 ? portB : portA;
            for (int n = 0; n < kRequestsEach; ++n) {
                const std::string barcode = std::to_string(c) + "-" + std::to_string(n);
                const std::string amount = std::to_string(c * 1000 + n);
                if (n % 2) {
                    const std::string reply =
                        post(port, "/push/msg/check_goods",
                             R"({"shopid":"100001","rows":[{"barcode":")" + barcode +
                                 R"(","amount":")" + amount + R"("}]})");
                    if (reply == kOk) {
                        std::lock_guard lock(mutex);
                        acknowledgedCounts[barcode] = amount;
                    }
                } else {
                    const Store::Goods goods{barcode,       "名 " + barcode, "no-" + barcode,
                                             amount + ".5", amount + ".1",   amount,
                                             "g-" + barcode};
                    const std::string reply = post(
                        port, "/app/goods/add",
                        R"({"shopid":"100001","barcode":")" + goods.barcode + R"(","name":")" +
                            goods.name + R"(","goods_no":")" + goods.goodsNo + R"(","price":")" +
                            goods.price + R"(","price2":")" + goods.price2 + R"(","amount":")" +
                            goods.amount + R"(","guige":")" + goods.guige + R"("})");
                    if (reply == kOk) {
                        std::lock_guard lock(mutex);
                        acknowledgedGoods[barcode] = goods;
                    }
                }
                sent += 1;
            }
        });
    while (sent < kClients * kRequestsEach / 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    a->kill(SIGKILL);
    for (auto& client : clients)
        client.join();

    const auto store = openStore(database->url());
    std::map<std::string, int> seen;
    for (const auto& goods : store->goodsOf("100001")) {
        ++seen[goods.barcode];
        const auto found = acknowledgedGoods.find(goods.barcode);
        if (found == acknowledgedGoods.end())
            continue; // in flight when its instance died: stored, never acknowledged
        const Store::Goods& sent = found->second;
        EXPECT_EQ(
            std::tie(goods.name, goods.goodsNo, goods.price, goods.price2, goods.amount,
                     goods.guige),
            std::tie(sent.name, sent.goodsNo, sent.price, sent.price2, sent.amount, sent.guige))
            << goods.barcode;
    }
    for (const auto& count : store->countsOf("100001")) {
        ++seen[count.barcode];
        const auto found = acknowledgedCounts.find(count.barcode);
        if (found != acknowledgedCounts.end()) {
            EXPECT_EQ(count.amount, found->second) << count.barcode;
        }
    }
    for (const auto& [barcode, goods] : acknowledgedGoods)
        EXPECT_EQ(seen[barcode], 1) << barcode;
    for (const auto& [barcode, amount] : acknowledgedCounts)
        EXPECT_EQ(seen[barcode], 1) << barcode;
    for (const auto& [barcode, times] : seen)
        EXPECT_LE(times, 1) << barcode;
    // Instance B kept answering after A was gone.
    EXPECT_GE(acknowledgedGoods.size() + acknowledgedCounts.size(),
              size_t(kClients / 2 * kRequestsEach));
}

} // namespace
