/*
 * Gives tests a blocking TLS client built on OpenSSL. TlsClientContext holds the verification and
 * protocol settings, and TlsConnection opens one loopback connection with them. A connection sends
 * bytes and cuts HTTP replies out of its receive buffer. postRequest and postOnce build and send a
 * single POST.
 */
#include "tls_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/x509v3.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

// Peers are verified against caFile. With no session cache and no tickets, each connection makes a
// full handshake. Below TLS 1.2 the security level drops to 0, so the requested old protocols and
// ciphers can be used. If the cipher list or the CA file is refused, the context is freed and the
// constructor throws.
TlsClientContext::TlsClientContext(const std::string& caFile, const TlsOffer& offer)
    : context_(SSL_CTX_new(TLS_client_method())) {
    // A service that dies while a request is written (a test may kill it on purpose) makes
    // the write fail; the default SIGPIPE would end the test process instead, and leave its
    // other service processes holding its output open.
    ::signal(SIGPIPE, SIG_IGN);
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    // Every connection makes a full handshake, as a client without a session cache does.
    SSL_CTX_set_session_cache_mode(context_, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(context_, SSL_OP_NO_TICKET);
    SSL_CTX_set_min_proto_version(context_, offer.minVersion);
    SSL_CTX_set_max_proto_version(context_, offer.maxVersion);
    if (offer.minVersion < TLS1_2_VERSION)
        SSL_CTX_set_security_level(context_, 0); // let the client offer what the test asks for
    if ((!offer.ciphers.empty() && !SSL_CTX_set_cipher_list(context_, offer.ciphers.c_str())) ||
        !SSL_CTX_load_verify_locations(context_, caFile.c_str(), nullptr)) {
        SSL_CTX_free(context_);
        throw std::runtime_error("client TLS context: cannot set it up");
    }
}

TlsClientContext::~TlsClientContext() {
    SSL_CTX_free(context_);
}

// Binds the socket to the from address before connecting, so the server sees that source. Send and
// receive timeouts come from limit: 2500 ms gives 2 s and 500000 µs. Both the server name sent and
// the hostname checked are localhost. A failed connect or handshake frees everything and throws.
TlsConnection::TlsConnection(const TlsClientContext& context, int port,
                             std::chrono::milliseconds limit, const char* from) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    const timeval timeout{long(limit.count() / 1000), long(limit.count() % 1000 * 1000)};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const int on = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ssl_ = SSL_new(context.handle());
    SSL_set_tlsext_host_name(ssl_, "localhost");
    SSL_set1_host(ssl_, "localhost");
    SSL_set_fd(ssl_, socket_);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        SSL_connect(ssl_) != 1) {
        SSL_free(ssl_);
        ::close(socket_);
        throw std::runtime_error("TLS connection to port " + std::to_string(port) + " failed");
    }
}

TlsConnection::~TlsConnection() {
    SSL_free(ssl_);
    ::close(socket_);
}

bool TlsConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const int written = SSL_write(ssl_, bytes.data(), int(bytes.size()));
        if (written <= 0)
            return false;
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

bool TlsConnection::fill() {
    char buffer[16384];
    const int read = SSL_read(ssl_, buffer, sizeof buffer);
    if (read <= 0)
        return false;
    received_.append(buffer, size_t(read));
    return true;
}

// Reads until the headers end and takes the status after the first space, so "HTTP/1.1 200 OK"
// gives 200. It then waits for Content-Length more bytes, or none when neither of the two
// spellings searched for appears. The reply's bytes are removed and any rest is kept for the next
// call. Replies below 200 are dropped and the loop reads the next one.
std::optional<HttpReply> TlsConnection::readReply() {
    while (true) {
        size_t headEnd;
        while ((headEnd = received_.find("\r\n\r\n")) == std::string::npos)
            if (!fill())
                return std::nullopt;
        const std::string head = received_.substr(0, headEnd);
        HttpReply reply;
        reply.head = head;
        reply.status = std::atoi(head.c_str() + head.find(' ') + 1);
        size_t length = 0;
        for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "})
            if (const auto at = head.find(name); at != std::string::npos)
                length =
                    std::strtoul(head.c_str() + at + std::string_view(name).size(), nullptr, 10);
        while (received_.size() < headEnd + 4 + length)
            if (!fill())
                return std::nullopt;
        reply.body = received_.substr(headEnd + 4, length);
        received_.erase(0, headEnd + 4 + length);
        if (reply.status >= 200) // a 100 Continue is followed by the real reply
            return reply;
    }
}

// Lowering keeps the text's length, so a match found in the lowered copy indexes the original
// head. Requiring the "\r\n" before the name skips the status line. A value on the last line runs
// to the end of head, since find returns npos there.
std::string HttpReply::header(std::string_view name) const {
    const auto lower = [](std::string text) {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string heads = lower(head), wanted = "\r\n" + lower(std::string(name)) + ": ";
    const size_t at = heads.find(wanted);
    if (at == std::string::npos)
        return {};
    const size_t start = at + wanted.size();
    return head.substr(start, head.find("\r\n", start) - start);
}

std::string TlsConnection::protocol() const {
    return SSL_get_version(ssl_);
}

std::string TlsConnection::cipher() const {
    return SSL_get_cipher_name(ssl_);
}

// With keepAlive false and body {}, the request ends with Connection: close\r\nContent-Length:
// 2\r\n\r\n{}.
std::string postRequest(std::string_view path, std::string_view body, bool keepAlive) {
    return "POST " + std::string(path) +
           " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n" +
           (keepAlive ? "" : "Connection: close\r\n") +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Any failure gives a default HttpReply: a connection that throws, a send that fails, or no reply.
HttpReply postOnce(const TlsClientContext& context, int port, std::string_view path,
                   std::string_view body) {
    try {
        TlsConnection connection(context, port);
        if (connection.send(postRequest(path, body, false)))
            if (auto reply = connection.readReply())
                return *reply;
    } catch (const std::runtime_error&) {
    }
    return {};
}
