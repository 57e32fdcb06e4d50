#pragma once

#include "shop_login.h"
#include "store_pool.h"
#include "write_queue.h"

#include <functional>
#include <string>

// The four messages of the shop service, each a JSON object in and a JSON object out.
// Lookups are answered on the calling thread, on a read connection of their own; logins from
// the password checks' threads; goods records and counts from the writer's thread once their
// batch committed.
class ShopApi {
public:
    struct Reply {
        int status;
        std::string body;
    };
    using Answer = std::function<void(Reply)>;
    static constexpr size_t kMaxBarcode = 64;
    static constexpr size_t kMaxName = 200;
    static constexpr size_t kMaxText = 100;

    // reads serves lookups, with a connection for each thread that may look up at once;
    // writes stores records and counts, and checks their shop.
    ShopApi(StorePool& reads, WriteQueue& writes, ShopLogin& login);

    // client: the address the request came from.
    void handle(const std::string& path, const std::string& body, const std::string& client,
                const Answer& answer);

private:
    void login(const std::string& body, const std::string& client, const Answer& answer);
    Reply search(const std::string& body);
    void addGoods(const std::string& body, const Answer& answer);
    void checkGoods(const std::string& body, const Answer& answer);
    void store(const std::string& path, std::string shopId, WriteQueue::Record record,
               const Answer& answer);

    StorePool& reads_;
    WriteQueue& writes_;
    ShopLogin& login_;
};
