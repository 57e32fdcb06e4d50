#include "shop_server.h"

#include "event_log.h"
#include "thread_priority.h"
#include "tls_policy.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>

#include <sys/resource.h>
#include <unistd.h>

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

std::vector<std::unique_ptr<net::io_context>> makeLoops() {
    std::vector<std::unique_ptr<net::io_context>> loops;
    for (size_t i = 0; i < threadCount(); ++i)
        loops.push_back(std::make_unique<net::io_context>(1));
    return loops;
}

} // namespace

ShopServer::ShopServer(const std::string& databaseUrl, const std::string& certificatePath,
                       const std::string& keyPath, const std::string& authorityPem,
                       size_t connectionsPerAddress)
    : tls_(serverTls(certificatePath, keyPath)), loops_(makeLoops()),
      lookupsInline_(isFileDatabase(databaseUrl)),
      lookupThreads_(lookupsInline_ ? 0 : threadCount()), pageThreads_(AdminSite::kConnections),
      reads_(databaseUrl, int(threadCount())), throttle_(databaseUrl), login_(throttle_),
      writes_(databaseUrl), api_(reads_, writes_, login_),
      pages_(databaseUrl, login_, authorityPem),
      routes_{
          [this](std::string path, std::string body, std::string client, ShopApi::Answer answer) {
              // Everything but a lookup on a database server is a parse and a hand-over to
              // the writer or the password checks: it is done where the connection is.
              if (lookupsInline_ || path != "/sh/code/search")
                  return api_.handle(path, body, client, answer);
              net::post(lookupThreads_, [this, path = std::move(path), body = std::move(body),
                                         client = std::move(client), answer = std::move(answer)] {
                  api_.handle(path, body, client, answer);
              });
          },
          [this](WebRequest request, WebAnswer answer) {
              net::post(pageThreads_,
                        [this, request = std::move(request), answer = std::move(answer)] {
                            lowerThisThreadsPriority();
                            pages_.handle(request, answer);
                        });
          },
          AdminSite::kPrefix, AdminSite::kUploadPath,
          [this](const std::string& cookie) { return pages_.signedIn(cookie); }},
      limit_(kMaxConnections, connectionsPerAddress) {}

ShopServer::~ShopServer() {
    stop();
    lookupThreads_.join();
    pageThreads_.join();
}

int ShopServer::bind(const std::string& host, int port) {
    boost::system::error_code error;
    const auto address = net::ip::make_address(host, error);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    tcp::acceptor& acceptor = acceptors_.emplace_back(*loops_.front());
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
    // The other loops watch the same socket: still one listener on the port.
    for (size_t i = 1; i < loops_.size(); ++i) {
        const int shared = ::dup(acceptor.native_handle());
        if (shared < 0)
            throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                                     ": out of descriptors");
        acceptors_.emplace_back(*loops_[i], endpoint.protocol(), shared);
    }
    return acceptor.local_endpoint().port();
}

void ShopServer::run() {
    allowDescriptorsForTheCap(kMaxConnections);
    for (tcp::acceptor& acceptor : acceptors_)
        accept(acceptor);
    // A handler that throws (out of memory, say) costs its own connection, not the service.
    const auto serve = [](net::io_context& loop) {
        while (true) {
            try {
                loop.run();
                return;
            } catch (const std::exception& error) {
                logEvent(std::string("internal error while serving: ") + error.what());
            }
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < loops_.size(); ++i)
        threads.emplace_back(serve, std::ref(*loops_[i]));
    serve(*loops_.front());
    for (auto& thread : threads)
        thread.join();
}

void ShopServer::stop() {
    for (auto& loop : loops_)
        loop->stop();
}

void ShopServer::accept(tcp::acceptor& acceptor) {
    acceptor.async_accept([this, &acceptor](boost::system::error_code error, tcp::socket socket) {
        if (error == net::error::operation_aborted)
            return;
        if (error) {
            // Out of descriptors or memory: wait for connections to close rather than spin.
            const auto pause = std::make_shared<net::steady_timer>(acceptor.get_executor(),
                                                                   std::chrono::milliseconds(100));
            pause->async_wait(
                [this, pause, &acceptor](boost::system::error_code) { accept(acceptor); });
            return;
        }
        boost::system::error_code gone;
        const auto address = socket.remote_endpoint(gone).address();
        const auto connection = std::make_shared<Connection>(std::move(socket), tls_, routes_);
        if (!gone && limit_.admit(connection, address))
            connection->start();
        accept(acceptor);
    });
}
