#pragma once

#include "admin_site.h"
#include "connection.h"
#include "connection_limit.h"
#include "login_throttle.h"
#include "shop_api.h"
#include "shop_login.h"
#include "store.h"
#include "write_queue.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <list>
#include <memory>
#include <string>

// The HTTPS front of the shop service (Boost.Beast over Asio's OpenSSL stream). One thread
// per core runs every connection asynchronously; the API's blocking work (password checks,
// lookups) runs on a second pool of the same size, and records are written by the group-
// commit writer. The owner's pages live under /admin/; outside it every POST goes to the API,
// anything else is a 404, and every reply is a JSON object.
class ShopServer {
public:
    static constexpr size_t kMaxBody = Connection::kMaxBody;
    static constexpr size_t kMaxConnections = 1024;

    // Serves the database the URL names, with the certificate and key in the given files;
    // the owner's pages offer the CA certificate, when there is one, for browsers to trust.
    ShopServer(const std::string& databaseUrl, const std::string& certificatePath,
               const std::string& keyPath, const std::string& authorityPem = {});
    ~ShopServer();

    // Binds the address, without SO_REUSEPORT: a port has one listener. Port 0 picks a free
    // one. Called once per address to listen on. Returns the port; throws std::runtime_error
    // when the address cannot be had.
    int bind(const std::string& host, int port);
    void run(); // until stop(), on every core
    void stop();

private:
    void accept(boost::asio::ip::tcp::acceptor& acceptor);

    boost::asio::ssl::context tls_;
    boost::asio::io_context io_;
    boost::asio::thread_pool apiThreads_;
    std::unique_ptr<Store> reads_;
    LoginThrottle throttle_;
    ShopLogin login_;
    WriteQueue writes_;
    ShopApi api_;
    AdminSite pages_;
    Connection::Routes routes_;
    ConnectionLimit limit_{kMaxConnections};
    std::list<boost::asio::ip::tcp::acceptor> acceptors_; // a list: their places never move
};
