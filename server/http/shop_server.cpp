#include "shop_server.h"

#include "event_log.h"
#include "tls_policy.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <sys/resource.h>

#include <thread>
#include <vector>

namespace net = boost::asio;
using net::ip::tcp;

namespace {

size_t threadCount() {
    return std::max(2u, std::thread::hardware_concurrency());
}

// Every connection holds a descriptor. Under the usual soft limit of 1,024 the descriptors run
// out before the connection cap is reached, and then no idle connection is closed to make room:
// a flood of idle connections would lock everyone out until their deadlines pass.
void allowDescriptorsForTheCap(size_t connections) {
    constexpr rlim_t kBesideConnections = 64; // the database files, the listener, standard ones
    const rlim_t wanted = connections + kBesideConnections;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < wanted)
        logEvent("only " + std::to_string(limit.rlim_cur) + " open files are allowed, " +
                 std::to_string(wanted) + " are needed to hold " + std::to_string(connections) +
                 " connections");
}

} // namespace

ShopServer::ShopServer(const std::string& databaseUrl, const std::string& certificatePath,
                       const std::string& keyPath, const std::string& authorityPem)
    : tls_(serverTls(certificatePath, keyPath)), apiThreads_(threadCount()),
      reads_(openStore(databaseUrl)), throttle_(databaseUrl), login_(throttle_),
      writes_(databaseUrl), api_(*reads_, writes_, login_),
      pages_(databaseUrl, login_, authorityPem),
      routes_{[this](std::string path, std::string body, ShopApi::Answer answer) {
                  net::post(apiThreads_,
                            [this, path = std::move(path), body = std::move(body),
                             answer = std::move(answer)] { api_.handle(path, body, answer); });
              },
              [this](WebRequest request, WebAnswer answer) {
                  net::post(apiThreads_,
                            [this, request = std::move(request), answer = std::move(answer)] {
                                pages_.handle(request, answer);
                            });
              },
              AdminSite::kPrefix, AdminSite::kUploadPath} {}

ShopServer::~ShopServer() {
    io_.stop();
    apiThreads_.join();
}

int ShopServer::bind(const std::string& host, int port) {
    boost::system::error_code error;
    const auto address = net::ip::make_address(host, error);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    tcp::acceptor& acceptor = acceptors_.emplace_back(io_);
    if (!error)
        acceptor.open(endpoint.protocol(), error);
    // SO_REUSEADDR lets a restarted service take its port back from connections in TIME_WAIT;
    // unlike SO_REUSEPORT it never lets a second listener share the port.
    if (!error)
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    // An IPv6 listener takes IPv6 only, so that [::]:8443 and 0.0.0.0:8443 can both be had.
    if (!error && address.is_v6())
        acceptor.set_option(net::ip::v6_only(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error) {
        acceptors_.pop_back();
        const std::string reason =
            error == net::error::address_in_use ? "address already in use" : error.message();
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                                 reason);
    }
    return acceptor.local_endpoint().port();
}

void ShopServer::run() {
    allowDescriptorsForTheCap(kMaxConnections);
    for (tcp::acceptor& acceptor : acceptors_)
        accept(acceptor);
    // A handler that throws (out of memory, say) costs its own connection, not the service.
    const auto serve = [this] {
        while (true) {
            try {
                io_.run();
                return;
            } catch (const std::exception& error) {
                logEvent(std::string("internal error while serving: ") + error.what());
            }
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < threadCount(); ++i)
        threads.emplace_back(serve);
    serve();
    for (auto& thread : threads)
        thread.join();
}

void ShopServer::stop() {
    io_.stop();
}

void ShopServer::accept(tcp::acceptor& acceptor) {
    acceptor.async_accept(net::make_strand(io_), [this, &acceptor](boost::system::error_code error,
                                                                   tcp::socket socket) {
        if (error == net::error::operation_aborted)
            return;
        if (error) {
            // Out of descriptors or memory: wait for connections to close rather than spin.
            const auto pause =
                std::make_shared<net::steady_timer>(io_, std::chrono::milliseconds(100));
            pause->async_wait(
                [this, pause, &acceptor](boost::system::error_code) { accept(acceptor); });
            return;
        }
        const auto connection = std::make_shared<Connection>(std::move(socket), tls_, routes_);
        if (limit_.admit(connection))
            connection->start();
        accept(acceptor);
    });
}
