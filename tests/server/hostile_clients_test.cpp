// The service process under clients that misbehave: slow, idle, oversized, pipelining, or
// offering old TLS. Every case is bounded in time by the clients' own time limits.
#include "service_process.h"
#include "tls_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every login here expects {"success":true} with these credentials, so each fresh data directory
// must hold this shop and password.
const char* const kLogin = R"({"shopid":"100001","password":"secret"})";

// Each test gets its own data directory, free port, service process and client context, so no
// connection state carries over between tests.
class HostileClients : public ::testing::Test {
protected:
    // SIGPIPE is ignored first, so writing into a connection the service has closed fails the send
    // instead of ending the test process.
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        data = freshData();
        port = freePort();
        service = std::make_unique<ServiceProcess>(data, port);
        // Clients are built from the certificate file in the same data directory the service was
        // started on.
        client = std::make_unique<TlsClientContext>(data.certificatePath());
    }
    void TearDown() override {
        // The service is stopped first, so its directory is not removed from under a running
        // process.
        service.reset();
        std::filesystem::remove_all(data.path);
    }

    DataDir data;
    int port = 0;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<TlsClientContext> client;
};

// A connection that sends nothing, from another loopback address than the test's own clients
// (127.0.0.1), so that crowds of them do not count against those clients' per-address share.
int openIdleTcp(int port, const std::string& from = "127.0.0.2") {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Binding the source to a chosen loopback address before connecting makes that address the
    // peer the service sees.
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    ::bind(socket, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return socket;
}

// Times a whole postOnce login, from call to reply, and prints the milliseconds when the limit is
// not met.
void expectLoginWithin(const TlsClientContext& client, int port, std::chrono::seconds limit) {
    const auto start = Clock::now();
    const HttpReply reply = postOnce(client, port, "/app/shop/login", kLogin);
    const auto took = Clock::now() - start;
    EXPECT_EQ(reply.body, R"({"success":true})");
    EXPECT_LT(took, limit) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                           << " ms";
}

TEST_F(HostileClients, ALoginIsAnsweredWithinASecondBesideSlowAndIdleConnections) {
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i)
        idle.push_back(openIdleTcp(port));
    // These share the test's own address, 50 connections, well inside one address's share.
    std::vector<std::unique_ptr<TlsConnection>> trickling;
    for (int i = 0; i < 50; ++i)
        trickling.push_back(std::make_unique<TlsConnection>(*client, port));
    const std::string head = "POST /app/shop/login HTTP/1.1\r\nHost: localhost\r\n";
    // Four rounds, 250 ms apart, send the bytes of "POST" one at a time, so every trickling head
    // is unfinished when the login is timed.
    for (size_t byte = 0; byte < 4; ++byte) {
        for (auto& slow : trickling)
            slow->send(head.substr(byte, 1));
        std::this_thread::sleep_for(250ms);
    }

    expectLoginWithin(*client, port, 1s);
    for (const int socket : idle)
        ::close(socket);
}

TEST_F(HostileClients, ATricklingRequestIsCutOffAtItsDeadline) {
    TlsConnection slow(*client, port, 2s);
    // The head never ends: after its last byte, endless "a" bytes extend the X-Slow value.
    const std::string head = "POST /app/shop/login HTTP/1.1\r\nHost: localhost\r\nX-Slow: ";
    const auto start = Clock::now();
    size_t sent = 0;
    // One byte every 500 ms until a send fails, which is how the service's cut shows, or until 30
    // s pass.
    while (Clock::now() - start < 30s &&
           slow.send(sent < head.size() ? head.substr(sent, 1) : "a")) {
        ++sent;
        std::this_thread::sleep_for(500ms);
    }
    const auto lasted = Clock::now() - start;
    // At least 9 s means the service did not refuse a slow client at once; under 20 s means its
    // own deadline, not the 30 s loop limit, ended the connection.
    EXPECT_GE(lasted, 9s);
    EXPECT_LT(lasted, 20s);
}

TEST_F(HostileClients, AChunkedBodyOverTheLimitIsRefusedWith413) {
    TlsConnection connection(*client, port);
    connection.send("POST /app/goods/add HTTP/1.1\r\nHost: localhost\r\n"
                    "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
    // Each chunk is 0x4000 = 16,384 bytes, so 128 of them make 2,097,152 bytes, 2 MiB; sending
    // stops early if the service closes, and the final chunk and the reply read follow either way.
    const std::string chunk = "4000\r\n" + std::string(0x4000, ' ') + "\r\n";
    for (int i = 0; i < 128 && connection.send(chunk); ++i) // 2 MiB
        ;
    connection.send("0\r\n\r\n");
    // The reply must still arrive with 413 and the JSON failure body, even after the service
    // stopped taking the body.
    const auto reply = connection.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_EQ(reply->body, R"({"success":false})");
}

// The chunked coding's own lines are not body: an endless chunk extension or endless trailers
// are refused like an oversized header, instead of being held in memory.
TEST_F(HostileClients, OversizedChunkLinesAndTrailersAreRefusedWith400) {
    const std::string login = kLogin;
    // The chunk-size line is the login body's length written in hex, as the chunked coding
    // requires.
    const std::string chunk = (std::ostringstream() << std::hex << login.size()).str();
    // A megabyte of 'a' goes into an extension value or a trailer value; the login itself is
    // valid, so a 400 can only come from those oversized lines.
    const std::string megabyte(1 << 20, 'a');
    struct Case {
        const char* name;
        std::string chunkedBody;
    };
    const Case cases[] = {
        {"chunk extension", chunk + ";x=" + megabyte + "\r\n" + login + "\r\n0\r\n\r\n"},
        {"trailers", chunk + "\r\n" + login + "\r\n0\r\nX-Trailer: " + megabyte + "\r\n\r\n"},
    };
    // Each case uses a new connection, so a refusal that closes one connection does not affect the
    // next case.
    for (const auto& [name, chunkedBody] : cases) {
        TlsConnection connection(*client, port);
        connection.send("POST /app/shop/login HTTP/1.1\r\nHost: localhost\r\n"
                        "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                        chunkedBody);
        const auto reply = connection.readReply();
        ASSERT_TRUE(reply) << name;
        EXPECT_EQ(reply->status, 400) << name;
        EXPECT_EQ(reply->body, R"({"success":false})") << name;
    }
}

// Heads that one reader would take differently from another are refused whole: a body in a
// coding other than chunked, and a header line folded onto the one before it.
TEST_F(HostileClients, AnUnknownTransferCodingOrAFoldedLineIsRefused) {
    const std::string login = kLogin;
    const std::string chunked =
        (std::ostringstream() << std::hex << login.size()).str() + "\r\n" + login + "\r\n0\r\n\r\n";
    struct Case {
        const char* name;
        std::string headers;
        int status;
    };
    // Any coding besides chunked gets 501, a repeated chunked or a folded header line gets 400,
    // and the plain case shows the same body otherwise logs in with 200.
    const Case cases[] = {
        {"gzip, chunked", "Transfer-Encoding: gzip, chunked\r\n", 501},
        {"gzip, then chunked", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", 501},
        {"chunked twice", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 400},
        {"folded line", "X-Note: a\r\n b\r\nTransfer-Encoding: chunked\r\n", 400},
        {"folded with a tab", "X-Note: a\r\n\tb\r\nTransfer-Encoding: chunked\r\n", 400},
        {"plain chunked", "Transfer-Encoding: chunked\r\n", 200},
    };
    for (const auto& [name, headers, status] : cases) {
        TlsConnection connection(*client, port);
        connection.send("POST /app/shop/login HTTP/1.1\r\nHost: localhost\r\n" + headers + "\r\n" +
                        chunked);
        const auto reply = connection.readReply();
        ASSERT_TRUE(reply) << name;
        EXPECT_EQ(reply->status, status) << name;
    }
}

// Whatever answers, the connection layer or the pages or the protocol, and whatever the
// outcome: no reply is sniffed or cached, and no reply under /admin can be framed.
TEST_F(HostileClients, EveryReplyCarriesTheSecurityHeaders) {
    // A failed read gives a default HttpReply, so its status and headers fail the expectations
    // instead of stopping the loop.
    const auto reply = [&](const std::string& request) {
        TlsConnection connection(*client, port);
        connection.send(request);
        return connection.readReply().value_or(HttpReply{});
    };
    struct Case {
        const char* name;
        std::string request;
        int status;
        bool page;
    };
    // The cases mix a protocol success, a miss, a page, and errors raised before any handler sees
    // the request; page marks the /admin replies that must also carry framing and transport
    // headers.
    const Case cases[] = {
        {"a login", postRequest("/app/shop/login", kLogin), 200, false},
        {"an unknown path", "GET /x HTTP/1.1\r\nHost: localhost\r\n\r\n", 404, false},
        {"a page", "GET /admin/login HTTP/1.1\r\nHost: localhost\r\n\r\n", 200, true},
        {"a malformed head", "GET /admin/login HTTP/1.1\r\nBad Header\r\n\r\n", 400, true},
        {"a page's oversized body",
         "POST /admin/catalog HTTP/1.1\r\nHost: localhost\r\nContent-Length: 900000\r\n\r\n", 413,
         true},
    };
    for (const auto& [name, request, status, page] : cases) {
        const HttpReply got = reply(request);
        EXPECT_EQ(got.status, status) << name;
        EXPECT_EQ(got.header("X-Content-Type-Options"), "nosniff") << name;
        EXPECT_EQ(got.header("Cache-Control"), "no-store") << name;
        // Only /admin replies are checked for the frame-blocking and HSTS headers; the protocol
        // replies need just nosniff and no-store.
        if (page) {
            EXPECT_NE(got.header("Content-Security-Policy").find("frame-ancestors 'none'"),
                      std::string::npos)
                << name;
            EXPECT_EQ(got.header("X-Frame-Options"), "DENY") << name;
            EXPECT_EQ(got.header("Strict-Transport-Security"), "max-age=31536000") << name;
        }
    }
}

TEST_F(HostileClients, PlainHttpOnTheTlsPortIsToldToUseHttps) {
    const int socket = openIdleTcp(port, "127.0.0.1");
    const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
    ASSERT_EQ(::send(socket, request.data(), request.size(), 0), ssize_t(request.size()));
    // The 5 s receive timeout bounds the read loop, which collects until the service closes, the
    // timeout passes or recv fails.
    timeval limit{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string received;
    char buffer[4096];
    for (ssize_t got; (got = ::recv(socket, buffer, sizeof buffer, 0)) > 0;)
        received.append(buffer, size_t(got));
    ::close(socket);
    // rfind at position 0 checks that the reply starts with a plain-text 400 status line.
    EXPECT_EQ(received.rfind("HTTP/1.1 400 ", 0), 0u) << received;
    EXPECT_NE(received.find("https://"), std::string::npos) << received;
}

TEST_F(HostileClients, PipelinedRequestsAreAnsweredInOrder) {
    TlsConnection connection(*client, port);
    std::string requests;
    std::vector<std::string> expected;
    for (int i = 0; i < 9; ++i) {
        // Requests 0, 3 and 6 look up the known barcode and the rest look up "0", so a reply out
        // of order would put a hit where a miss is expected.
        const bool hit = i % 3 == 0;
        requests += postRequest("/sh/code/search",
                                hit ? R"({"barcode":"6901234567892"})" : R"({"barcode":"0"})");
        expected.push_back(
            hit ? R"({"success":true,"name":"可口可乐","guige":"330ml","price":"3.50"})"
                : R"({"success":false})");
    }
    // All nine requests leave in one send before any reply is read, so the service has several
    // requests buffered on one connection at once.
    ASSERT_TRUE(connection.send(requests));
    for (int i = 0; i < 9; ++i) {
        const auto reply = connection.readReply();
        ASSERT_TRUE(reply) << "reply " << i;
        EXPECT_EQ(reply->body, expected[size_t(i)]) << "reply " << i;
    }
}

TEST_F(HostileClients, ASecondServiceOnTheSamePortExitsWithAddressInUse) {
    // A second service is started on the port the fixture's service already holds; it must exit
    // with code 1 and say so, while the first service still answers a login.
    const ServeOutcome second = serveUntilExit(data, port);
    EXPECT_EQ(second.exitCode, 1) << second.output;
    EXPECT_NE(second.output.find("address already in use"), std::string::npos) << second.output;
    EXPECT_EQ(postOnce(*client, port, "/app/shop/login", kLogin).body, R"({"success":true})");
}

// Started under the common soft limit of 1,024 open files, the service still reaches its
// connection cap and makes room by closing idle connections, instead of running out of
// descriptors and leaving a normal client waiting until the idle ones time out.
TEST(ConnectionCap, HoldsUnderTheCommonOpenFileLimit) {
    ::signal(SIGPIPE, SIG_IGN);
    // The soft limit is lowered to 1,024 only while the service starts, then raised to at least
    // 1,200 for this process's 1,100 sockets; the hard limit must allow that.
    rlimit ours{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &ours), 0);
    if (ours.rlim_max < 1200)
        GTEST_SKIP() << "this test needs 1,200 open files";
    const DataDir data = freshData();
    const int port = freePort();
    rlimit common = ours;
    common.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &common), 0);
    auto service = std::make_unique<ServiceProcess>(data, port); // inherits the limit
    rlimit enough = ours;
    enough.rlim_cur = std::max<rlim_t>(ours.rlim_cur, 1200);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &enough), 0);
    std::vector<int> idle;
    for (int i = 0; i < 1100; ++i)
        idle.push_back(openIdleTcp(port, "127.0.0." + std::to_string(2 + i % 5)));

    // The login gets 5 s here, since room must be made among 1,100 idle connections first.
    expectLoginWithin(TlsClientContext(data.certificatePath()), port, 5s);
    for (const int socket : idle)
        ::close(socket);
    ::setrlimit(RLIMIT_NOFILE, &ours);
    service.reset();
    std::filesystem::remove_all(data.path);
}

// One address cannot take the cap: past its share its connections are turned away, and
// other addresses are served.
TEST_F(HostileClients, OneAddressHoldsNoMoreThanItsShareOfConnections) {
    std::vector<int> crowd;
    for (int i = 0; i < 300; ++i)
        crowd.push_back(openIdleTcp(port));
    std::this_thread::sleep_for(500ms);
    int open = 0;
    for (const int socket : crowd) {
        char byte;
        // A non-blocking recv that fails with EAGAIN means the connection is open with nothing to
        // read; a closed one instead returns 0 or a different error.
        open += ::recv(socket, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
    }
    EXPECT_EQ(open, 256);
    expectLoginWithin(*client, port, 2s);
    for (const int socket : crowd)
        ::close(socket);
}

// At the cap, connections busy with a request that never completes make room too: the one
// that has gone longest without finishing a request is closed first.
TEST(ConnectionCap, ConnectionsThatTrickleTheirBodiesMakeRoomForOneThatIsAnswered) {
    ::signal(SIGPIPE, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 1300)
        GTEST_SKIP() << "this test needs 1,300 open files";
    const rlimit saved = limit;
    // The soft limit is raised to 1,300 so this process can hold its 1,100 TLS connections plus
    // the lookups' own.
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, 1300);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const DataDir data = freshData();
    const int port = freePort();
    auto service = std::make_unique<ServiceProcess>(
        data, port, std::vector<std::string>{"--connections-per-address", "5000"});
    const TlsClientContext client(data.certificatePath());
    std::vector<std::unique_ptr<TlsConnection>> trickling;
    for (int i = 0; i < 1100; ++i) {
        trickling.push_back(std::make_unique<TlsConnection>(client, port));
        // Each declares a 100-byte body and sends only its first byte, leaving its request
        // unfinished for good.
        trickling.back()->send("POST /app/shop/login HTTP/1.1\r\nHost: localhost\r\n"
                               "Content-Length: 100\r\n\r\n{");
    }
    // Each of five lookups on a new connection must get the ordinary miss reply, so the cap must
    // make room every time.
    for (int lookup = 0; lookup < 5; ++lookup)
        EXPECT_EQ(postOnce(client, port, "/sh/code/search", R"({"barcode":"0"})").body,
                  R"({"success":false})")
            << lookup;
    trickling.clear();
    service.reset();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    std::filesystem::remove_all(data.path);
}

// The service given an RSA certificate: old protocol versions and static-RSA key exchange
// are refused, forward-secret suites are agreed on.
TEST(TlsPolicy, OnlyForwardSecretSuitesOfTls12AndNewer) {
    const DataDir data = freshData();
    // The default certificate is replaced, key and all, by an RSA one made with openssl, and the
    // test stops if that command fails.
    std::filesystem::remove(data.certificatePath());
    const std::string makeRsa = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
                                "/CN=localhost -addext subjectAltName=DNS:localhost -keyout " +
                                data.keyPath() + " -out " + data.certificatePath() + " 2>/dev/null";
    ASSERT_EQ(std::system(makeRsa.c_str()), 0);
    const int port = freePort();
    ServiceProcess service(data, port);
    struct Case {
        const char* name;
        TlsOffer offer;
        bool agreed;
    };
    // The static RSA ciphers carry no ECDHE prefix, so their key exchange is RSA itself; of the
    // TLS 1.2 offers only the ECDHE-RSA suite is forward-secret.
    const Case cases[] = {
        {"TLS 1.0", {TLS1_VERSION, TLS1_VERSION, ""}, false},
        {"TLS 1.1", {TLS1_1_VERSION, TLS1_1_VERSION, ""}, false},
        {"static RSA", {TLS1_2_VERSION, TLS1_2_VERSION, "AES128-GCM-SHA256:AES256-SHA256"}, false},
        {"ECDHE-RSA", {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256"}, true},
        {"TLS 1.3", {TLS1_3_VERSION, 0, ""}, true},
    };
    for (const auto& [name, offer, agreed] : cases) {
        const TlsClientContext client(data.certificatePath(), offer);
        bool connected = false;
        // A refused handshake shows as a runtime_error from the TlsConnection constructor;
        // connected is set only if construction returns.
        try {
            TlsConnection connection(client, port, 5s);
            connected = true;
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(connected, agreed) << name;
    }
    std::filesystem::remove_all(data.path);
}

} // namespace
