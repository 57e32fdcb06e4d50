// The service process under clients that misbehave: slow, idle, oversized, pipelining, or
// offering old TLS. Every case is bounded in time by the clients' own time limits.
#include "service_process.h"
#include "tls_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const kLogin = R"({"shopid":"100001","password":"secret"})";

class HostileClients : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        data = freshData();
        port = freePort();
        service = std::make_unique<ServiceProcess>(data, port);
        client = std::make_unique<TlsClientContext>(data.certificatePath());
    }
    void TearDown() override {
        service.reset();
        std::filesystem::remove_all(data.path);
    }

    DataDir data;
    int port = 0;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<TlsClientContext> client;
};

int openIdleTcp(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return socket;
}

TEST_F(HostileClients, ALoginIsAnsweredWithinASecondBesideSlowAndIdleConnections) {
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i)
        idle.push_back(openIdleTcp(port));
    std::vector<std::unique_ptr<TlsConnection>> trickling;
    for (int i = 0; i < 50; ++i)
        trickling.push_back(std::make_unique<TlsConnection>(*client, port));
    const std::string head = "POST /app/shop/login HTTP/1.1\r\nHost: localhost\r\n";
    for (size_t byte = 0; byte < 4; ++byte) {
        for (auto& slow : trickling)
            slow->send(head.substr(byte, 1));
        std::this_thread::sleep_for(250ms);
    }

    const auto start = Clock::now();
    const HttpReply reply = postOnce(*client, port, "/app/shop/login", kLogin);
    const auto took = Clock::now() - start;
    EXPECT_EQ(reply.body, R"({"success":true})");
    EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                        << " ms";
    for (const int socket : idle)
        ::close(socket);
}

TEST_F(HostileClients, ATricklingRequestIsCutOffAtItsDeadline) {
    TlsConnection slow(*client, port, 2s);
    const std::string head = "POST /app/shop/login HTTP/1.1\r\nHost: localhost\r\nX-Slow: ";
    const auto start = Clock::now();
    size_t sent = 0;
    while (Clock::now() - start < 30s &&
           slow.send(sent < head.size() ? head.substr(sent, 1) : "a")) {
        ++sent;
        std::this_thread::sleep_for(500ms);
    }
    const auto lasted = Clock::now() - start;
    EXPECT_GE(lasted, 9s);
    EXPECT_LT(lasted, 20s);
}

TEST_F(HostileClients, AChunkedBodyOverTheLimitIsRefusedWith413) {
    TlsConnection connection(*client, port);
    connection.send("POST /app/goods/add HTTP/1.1\r\nHost: localhost\r\n"
                    "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string chunk = "4000\r\n" + std::string(0x4000, ' ') + "\r\n";
    for (int i = 0; i < 128 && connection.send(chunk); ++i) // 2 MiB
        ;
    connection.send("0\r\n\r\n");
    const auto reply = connection.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_EQ(reply->body, R"({"success":false})");
}

TEST_F(HostileClients, PipelinedRequestsAreAnsweredInOrder) {
    TlsConnection connection(*client, port);
    std::string requests;
    std::vector<std::string> expected;
    for (int i = 0; i < 9; ++i) {
        const bool hit = i % 3 == 0;
        requests += postRequest("/sh/code/search",
                                hit ? R"({"barcode":"6901234567892"})" : R"({"barcode":"0"})");
        expected.push_back(
            hit ? R"({"success":true,"name":"可口可乐","guige":"330ml","price":"3.50"})"
                : R"({"success":false})");
    }
    ASSERT_TRUE(connection.send(requests));
    for (int i = 0; i < 9; ++i) {
        const auto reply = connection.readReply();
        ASSERT_TRUE(reply) << "reply " << i;
        EXPECT_EQ(reply->body, expected[size_t(i)]) << "reply " << i;
    }
}

TEST_F(HostileClients, ASecondServiceOnTheSamePortExitsWithAddressInUse) {
    const ServeOutcome second = serveUntilExit(data, port);
    EXPECT_EQ(second.exitCode, 1) << second.output;
    EXPECT_NE(second.output.find("address already in use"), std::string::npos) << second.output;
    EXPECT_EQ(postOnce(*client, port, "/app/shop/login", kLogin).body, R"({"success":true})");
}

// The service given an RSA certificate: old protocol versions and static-RSA key exchange
// are refused, forward-secret suites are agreed on.
TEST(TlsPolicy, OnlyForwardSecretSuitesOfTls12AndNewer) {
    const DataDir data = freshData();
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
