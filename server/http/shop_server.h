#pragma once

#include "data_dir.h"
#include "shop_api.h"
#include "store.h"

#include <memory>
#include <string>

namespace httplib {
class SSLServer;
}

// The HTTPS front of the shop service: every POST goes to the API, anything else is a 404,
// bodies over 64 KiB are refused, and every reply is a JSON object.
class ShopServer {
public:
    static constexpr size_t kMaxBody = 64 * 1024;

    explicit ShopServer(const DataDir& data);
    ~ShopServer();

    // Binds the address; port 0 picks a free one. Returns the port, or -1.
    int bind(const std::string& host, int port);
    void run(); // until stop()
    void stop();

private:
    Store store_;
    ShopApi api_;
    std::unique_ptr<httplib::SSLServer> server_;
};
