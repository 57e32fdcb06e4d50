// A JSON body through each of the four protocol handlers to its reply, on a store in memory
// (a SQLite file under /dev/shm) with shop 100001. Every request must get a reply that is a
// JSON object; a crash, a hang or a request left without a reply is a finding.
#include "password.h"
#include "scratch_database.h"
#include "shop_api.h"
#include "sqlite_store.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

namespace {

struct Service {
    Service()
        : url(sqliteUrl(scratchDatabase())), reads(url, 1), throttle(url), login(throttle),
          writes(url), api(reads, writes, login) {
        reads.borrow()->addShop("100001", hashPassword("secret"));
    }
    static Service& instance() {
        static Service service;
        return service;
    }
    std::string url;
    StorePool reads;
    LoginThrottle throttle;
    ShopLogin login;
    WriteQueue writes;
    ShopApi api;
};

const char* const kPaths[] = {"/app/shop/login", "/sh/code/search", "/app/goods/add",
                              "/push/msg/check_goods"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Service& service = Service::instance();
    // The first byte picks the handler; the rest is the body.
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    std::promise<ShopApi::Reply> replied;
    auto reply = replied.get_future();
    service.api.handle(kPaths[data[0] % 4], body, "127.0.0.1",
                       [&replied](ShopApi::Reply answer) { replied.set_value(std::move(answer)); });
    const ShopApi::Reply answer = reply.get();
    rapidjson::Document document;
    document.Parse(answer.body.data(), answer.body.size());
    if (document.HasParseError() || !document.IsObject())
        std::abort();
    return 0;
}
