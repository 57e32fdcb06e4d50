#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// What tests and benchmarks need of an HTTPS client on the loopback, in plain OpenSSL: one
// connection, requests written as raw bytes (pipelined, trickled, chunked), replies read
// one at a time. Every read and write gives up after the time limit.

struct HttpReply {
    int status = 0;
    std::string head; // the status line and the headers
    std::string body;
    // The first header of that name (any case), empty when there is none.
    std::string header(std::string_view name) const;
};

// The TLS versions and (for TLS 1.2) the cipher list a client offers.
struct TlsOffer {
    int minVersion = TLS1_2_VERSION;
    int maxVersion = 0; // the newest
    std::string ciphers;
};

// Trust in one CA file, and what the client offers.
class TlsClientContext {
public:
    explicit TlsClientContext(const std::string& caFile, const TlsOffer& offer = {});
    ~TlsClientContext();
    TlsClientContext(const TlsClientContext&) = delete;
    TlsClientContext& operator=(const TlsClientContext&) = delete;

    SSL_CTX* handle() const { return context_; }

private:
    SSL_CTX* context_;
};

class TlsConnection {
public:
    // Connects to localhost:port from the loopback address `from` and verifies the
    // certificate for "localhost"; throws std::runtime_error when the connection or the
    // handshake fails.
    TlsConnection(const TlsClientContext& context, int port,
                  std::chrono::milliseconds limit = std::chrono::seconds(10),
                  const char* from = "127.0.0.1");
    ~TlsConnection();
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // False when the bytes could not all be written.
    bool send(std::string_view bytes);
    // The next reply, or nothing when the connection ended (or the time ran out) before it.
    std::optional<HttpReply> readReply();
    // The TLS version and cipher suite agreed on.
    std::string protocol() const;
    std::string cipher() const;

private:
    bool fill(); // reads more into received_
    int socket_ = -1;
    SSL* ssl_ = nullptr;
    std::string received_;
};

// A POST request's bytes; HTTP/1.1 keeps the connection open, "close" asks to close it.
std::string postRequest(std::string_view path, std::string_view body, bool keepAlive = true);

// One request on a new connection; status 0 when no reply came.
HttpReply postOnce(const TlsClientContext& context, int port, std::string_view path,
                   std::string_view body);
