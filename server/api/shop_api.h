#pragma once

#include "login_throttle.h"
#include "store.h"

#include <mutex>
#include <string>

// The four messages of the shop service, each a JSON object in and a JSON object out.
class ShopApi {
public:
    struct Reply {
        int status;
        std::string body;
    };
    static constexpr size_t kMaxBarcode = 64;
    static constexpr size_t kMaxName = 200;
    static constexpr size_t kMaxText = 100;

    explicit ShopApi(Store& store) : store_(store) {}

    Reply handle(const std::string& path, const std::string& body);

private:
    Reply login(const std::string& body);
    Reply search(const std::string& body);
    Reply addGoods(const std::string& body);
    Reply checkGoods(const std::string& body);

    Store& store_;
    std::mutex storeMutex_;
    LoginThrottle throttle_;
};
