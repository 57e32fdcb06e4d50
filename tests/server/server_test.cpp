#include "catalog_import.h"
#include "data_dir.h"
#include "password.h"
#include "shop_server.h"
#include "store.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::string temporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "shop-test-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

DataDir freshData() {
    DataDir data{temporaryDirectory()};
    data.create();
    data.ensureCertificate();
    Store(data.databasePath()).addShop("100001", hashPassword("secret"));
    std::istringstream catalog("barcode,name,guige,price\n6901234567892,可口可乐,330ml,3.50\n");
    Store store(data.databasePath());
    importCatalog(store, catalog);
    return data;
}

std::unique_ptr<httplib::SSLClient> clientFor(const DataDir& data, int port) {
    auto client = std::make_unique<httplib::SSLClient>("localhost", port);
    client->set_ca_cert_path(data.certificatePath().c_str());
    client->enable_server_certificate_verification(true);
    client->set_connection_timeout(5);
    return client;
}

// One service for the whole suite, on a free loopback port.
class ShopServiceTest : public ::testing::Test {
protected:
    static inline DataDir data;
    static inline std::unique_ptr<ShopServer> server;
    static inline std::thread serving;
    static inline int port = 0;

    static void SetUpTestSuite() {
        data = freshData();
        server = std::make_unique<ShopServer>(data);
        port = server->bind("127.0.0.1", 0);
        serving = std::thread([] { server->run(); });
    }
    static void TearDownTestSuite() {
        server->stop();
        serving.join();
        server.reset();
        std::filesystem::remove_all(data.path);
    }

    std::pair<int, std::string> post(const std::string& path, const std::string& body) {
        auto client = clientFor(data, port);
        const auto result = client->Post(path.c_str(), body, "application/json");
        if (!result)
            return {0, {}};
        return {result->status, result->body};
    }
};

TEST_F(ShopServiceTest, AnswersEachMessage) {
    const std::tuple<const char*, std::string, int, std::string> cases[] = {
        {"/app/shop/login", R"({"shopid":"100001","fendian":"0","password":"secret"})", 200,
         R"({"success":true})"},
        {"/sh/code/search", R"({"barcode":"6901234567892"})", 200,
         R"({"success":true,"name":"可口可乐","guige":"330ml","price":"3.50"})"},
        {"/sh/code/search", R"({"barcode":"0000000000000"})", 200, R"({"success":false})"},
        {"/app/goods/add",
         R"({"shopid":"100001","fendian":"0","barcode":"111","name":"n","price":"1"})", 200,
         R"({"success":true})"},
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
        {"/app/shop/login", R"({"shopid":"100001","password":"wrong"})"},
    };
    for (const auto& [path, body] : cases) {
        const auto [status, reply] = post(path, body);
        EXPECT_NE(status, 0) << body.substr(0, 80);
        EXPECT_EQ(reply.rfind(R"({"success":false)", 0), 0u)
            << body.substr(0, 80) << " -> " << reply;
        EXPECT_EQ(reply.find("SQL"), std::string::npos);
    }
}

TEST_F(ShopServiceTest, StoresSqlMetacharactersVerbatim) {
    const std::string barcode = R"(1'; DROP TABLE goods; --)";
    const auto [status, reply] =
        post("/app/goods/add",
             R"({"shopid":"100001","barcode":"1'; DROP TABLE goods; --","name":"\"%_\\"})");
    EXPECT_EQ(reply, R"({"success":true})");
    bool found = false;
    for (const auto& goods : Store(data.databasePath()).goodsOf("100001"))
        found = found || (goods.barcode == barcode && goods.name == "\"%_\\");
    EXPECT_TRUE(found);
}

TEST_F(ShopServiceTest, LocksAShopOutAfterFiveFailures) {
    Store(data.databasePath()).addShop("200002", hashPassword("right"));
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
    for (const auto& goods : Store(data.databasePath()).goodsOf("100001"))
        stored += goods.barcode.rfind("burst-", 0) == 0;
    EXPECT_EQ(acknowledged.load(), 320);
    EXPECT_EQ(stored, acknowledged.load());
}

TEST(CatalogImport, ABadLineNamesItselfAndNothingIsImported) {
    const std::string directory = temporaryDirectory();
    Store store(directory + "/shop.db");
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

int freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

TEST(ShopServiceProcess, KeepsEveryAcknowledgedCountThroughAKill) {
    ::signal(SIGPIPE, SIG_IGN); // clients write into connections the kill cut
    const DataDir data = freshData();
    const int port = freePort();
    const auto start = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            const std::string listen = "127.0.0.1:" + std::to_string(port);
            ::execl(SHOP_SERVICE_EXECUTABLE, SHOP_SERVICE_EXECUTABLE, "serve", "--data",
                    data.path.c_str(), "--listen", listen.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            auto client = clientFor(data, port);
            if (client->Post("/sh/code/search", "{}", "application/json"))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return child;
    };
    const pid_t service = start();
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::atomic<bool> killed{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; !killed && i < 1000; ++i) {
                const std::string barcode = std::to_string(c) + "-" + std::to_string(i);
                auto client = clientFor(data, port);
                const auto result =
                    client->Post("/push/msg/check_goods",
                                 R"({"shopid":"100001","rows":[{"barcode":")" + barcode + R"("}]})",
                                 "application/json");
                if (result && result->body == R"({"success":true})") {
                    std::lock_guard lock(mutex);
                    acknowledged.insert(barcode);
                }
            }
        });
    }
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(mutex);
        if (acknowledged.size() >= 100)
            break;
    }
    ::kill(service, SIGKILL);
    ::waitpid(service, nullptr, 0);
    killed = true;
    for (auto& client : clients)
        client.join();

    const pid_t again = start();
    std::set<std::string> stored;
    for (const auto& count : Store(data.databasePath()).countsOf("100001"))
        stored.insert(count.barcode);
    ::kill(again, SIGTERM);
    ::waitpid(again, nullptr, 0);
    EXPECT_GE(acknowledged.size(), 100u);
    for (const std::string& barcode : acknowledged)
        EXPECT_TRUE(stored.count(barcode)) << barcode;
    std::filesystem::remove_all(data.path);
}

} // namespace
