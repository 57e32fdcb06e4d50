#include "scripted_server.h"

#include "certificate.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace {

// Limits each single wait for bytes, both while reading a request and before a client's first
// handshake bytes. It does not limit a request as a whole.
constexpr int kReadTimeoutMs = 5000;

bool waitReadable(int socket, int timeoutMs) {
    pollfd descriptor{socket, POLLIN, 0};
    return ::poll(&descriptor, 1, timeoutMs) > 0;
}

} // namespace

// ---- connection --------------------------------------------------------------------------

long ServerConnection::receive(char* buffer, int size, int timeoutMs) {
    // OpenSSL may already hold decrypted bytes that the socket no longer shows as readable.
    // Polling first could then wait for data that has already arrived.
    if (ssl_ && SSL_pending(ssl_) > 0)
        return SSL_read(ssl_, buffer, size);
    if (!waitReadable(socket_, timeoutMs))
        return -1;
    return ssl_ ? SSL_read(ssl_, buffer, size) : ::recv(socket_, buffer, size, 0);
}

// Appends to pending_ until a blank line ends the headers, then reads on until Content-Length body
// bytes follow; without that header the body is empty. With headers ending at 100 and a length of
// 20, the request is the first 124 bytes. Bytes past that stay in pending_ for the next call. A
// timeout or close at either stage returns nothing and records nothing.
std::optional<RecordedRequest> ServerConnection::readRequest() {
    char buffer[4096];
    qsizetype headerEnd = -1;
    while ((headerEnd = pending_.indexOf("\r\n\r\n")) < 0) {
        const long n = receive(buffer, sizeof buffer, kReadTimeoutMs);
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, n);
    }
    RecordedRequest request;
    const QList<QByteArray> lines = pending_.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        if (line.left(colon).compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    const qsizetype total = headerEnd + 4 + contentLength;
    while (pending_.size() < total) {
        const long n = receive(buffer, sizeof buffer, kReadTimeoutMs);
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, n);
    }
    request.raw = pending_.left(total);
    request.body = request.raw.mid(headerEnd + 4);
    pending_.remove(0, total);
    server_.record(request);
    return request;
}

// Makes a single write and ignores its result. sendAll is the variant that loops over partial
// writes and reports failure.
void ServerConnection::send(const QByteArray& bytes) {
    if (ssl_)
        SSL_write(ssl_, bytes.constData(), int(bytes.size()));
    else
        ::send(socket_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
}

bool ServerConnection::sendAll(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const int chunk = int(bytes.size() - sent);
        const long n =
            ssl_ ? SSL_write(ssl_, bytes.constData() + sent, chunk)
                 : long(::send(socket_, bytes.constData() + sent, size_t(chunk), MSG_NOSIGNAL));
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

void ServerConnection::pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// True only when a read returns 0, meaning the peer closed in order. A timeout (-1) or an arriving
// byte both give false.
bool ServerConnection::peerClosed(int waitMilliseconds) {
    char byte;
    return receive(&byte, 1, waitMilliseconds) == 0;
}

// ---- server ------------------------------------------------------------------------------

ScriptedServer::Script
ScriptedServer::answering(std::function<Reply(const RecordedRequest&)> reply) {
    // Answers the first request it reads and then returns, so run() closes the connection,
    // matching the reply's Connection: close. extraHeaders are placed as they stand between the
    // status line and Content-Type, so each of their lines must end in \r\n.
    return [reply](ServerConnection& connection) {
        while (const auto request = connection.readRequest()) {
            const Reply answer = reply(*request);
            if (answer.delayMs > 0)
                connection.pause(answer.delayMs);
            connection.send("HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n" +
                            answer.extraHeaders +
                            "Content-Type: application/json\r\nContent-Length: " +
                            QByteArray::number(answer.body.size()) +
                            "\r\nConnection: close\r\n\r\n" + answer.body);
            return;
        }
    };
}

ScriptedServer::ScriptedServer(Script script, bool tls, Certificate certificate)
    : tls_(tls), script_(std::move(script)) {
    // A client that gives up mid-handshake must not take the test process down with it.
    ::signal(SIGPIPE, SIG_IGN);
    if (tls_) {
        // Expired gives a validity window from -30 to -1, both before now; the others get -1 to
        // 30, in the units makeSelfSignedCertificate takes. OtherHost names only shop.example.com,
        // so a client checking for localhost must reject it.
        const int notAfter = certificate == Certificate::Expired ? -1 : 30;
        const int notBefore = certificate == Certificate::Expired ? -30 : -1;
        const std::vector<std::string> hosts =
            certificate == Certificate::OtherHost
                ? std::vector<std::string>{"shop.example.com"}
                : std::vector<std::string>{"localhost", "127.0.0.1"};
        const CertificatePair pair = makeSelfSignedCertificate(hosts, notBefore, notAfter);
        certificatePem_ = pair.certificatePem;
        context_ = SSL_CTX_new(TLS_server_method());
        BIO* certificateBio =
            BIO_new_mem_buf(pair.certificatePem.data(), int(pair.certificatePem.size()));
        X509* x509 = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
        BIO* keyBio = BIO_new_mem_buf(pair.keyPem.data(), int(pair.keyPem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        SSL_CTX_use_certificate(context_, x509);
        SSL_CTX_use_PrivateKey(context_, key);
        X509_free(x509);
        EVP_PKEY_free(key);
        BIO_free(certificateBio);
        BIO_free(keyBio);
    }
    // The address keeps port 0, so bind takes any free loopback port, which getsockname then reads
    // back into port_.
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
        throw std::runtime_error("scripted server: cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

// run() checks stopping_ between 50 ms polls, but a script busy on a connection holds the join
// until it returns.
ScriptedServer::~ScriptedServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(context_);
}

QString ScriptedServer::url(const QString& path) const {
    return QStringLiteral("%1://localhost:%2%3").arg(tls_ ? "https" : "http").arg(port_).arg(path);
}

std::vector<RecordedRequest> ScriptedServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// run() copies the script under the lock for each accepted connection, so a new script applies
// from the next connection on.
void ScriptedServer::setScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

void ScriptedServer::record(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
}

void ScriptedServer::run() {
    while (!stopping_) {
        if (!waitReadable(listener_, 50))
            continue;
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket < 0)
            continue;
        ++accepted_;
        // As the service does: a reply's last bytes and the close that follows go out at once,
        // not after the client's delayed acknowledgement (up to 40 ms).
        const int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        SSL* ssl = nullptr;
        bool ready = true;
        if (tls_) {
            ssl = SSL_new(context_);
            SSL_set_fd(ssl, socket);
            // A client that connects and sends nothing is dropped after the read timeout instead
            // of being left to block SSL_accept.
            ready = waitReadable(socket, kReadTimeoutMs) && SSL_accept(ssl) == 1;
        }
        if (ready) {
            Script script;
            {
                std::lock_guard lock(mutex_);
                script = script_;
            }
            ServerConnection connection(socket, ssl, *this);
            script(connection);
        }
        if (ssl) {
            // The close notify goes out only after a completed handshake; the socket is closed in
            // every case.
            if (ready)
                SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        ::close(socket);
    }
}
