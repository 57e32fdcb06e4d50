#pragma once

#include "admin_site.h"
#include "connection.h"
#include "connection_limit.h"
#include "login_throttle.h"
#include "shop_api.h"
#include "shop_login.h"
#include "store_pool.h"
#include "write_queue.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <list>
#include <memory>
#include <string>
#include <vector>

// The HTTPS front of the shop service (Boost.Beast over Asio's OpenSSL stream). One thread
// per core, each with an event loop of its own, as an nginx worker: a connection is accepted
// by whichever loop wakes first and stays on that thread, so its handlers never hand it from
// thread to thread. The thread answers the tool's requests where the connection is: a lookup
// in a SQLite file is a short indexed read, records go to the group-commit writer and password
// checks to their own threads. Only a lookup that waits on a database server's round trip runs
// on a second pool. The owner's pages live under /admin/; outside it every POST goes to the
// API, anything else is a 404, and every reply is a JSON object.
class ShopServer {
public:
    static constexpr size_t kMaxBody = Connection::kMaxBody;
    static constexpr size_t kMaxConnections = 1024;

    // Serves the database the URL names, with the certificate and key in the given files;
    // the owner's pages offer the CA certificate, when there is one, for browsers to trust.
    // No client address holds more than connectionsPerAddress connections at once.
    ShopServer(const std::string& databaseUrl, const std::string& certificatePath,
               const std::string& keyPath, const std::string& authorityPem = {},
               size_t connectionsPerAddress = ConnectionLimit::kDefaultPerAddress);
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
    std::vector<std::unique_ptr<boost::asio::io_context>> loops_; // one per thread
    const bool lookupsInline_;               // a SQLite file: lookups on the connection's thread
    boost::asio::thread_pool lookupThreads_; // PostgreSQL's lookups only; no threads on SQLite
    boost::asio::thread_pool pageThreads_;   // the owner's pages, never on the tool's threads
    StorePool reads_;
    LoginThrottle throttle_;
    ShopLogin login_;
    WriteQueue writes_;
    ShopApi api_;
    AdminSite pages_;
    Connection::Routes routes_;
    ConnectionLimit limit_;
    // Each listening socket has an acceptor in every loop; a list: their places never move.
    std::list<boost::asio::ip::tcp::acceptor> acceptors_;
};
