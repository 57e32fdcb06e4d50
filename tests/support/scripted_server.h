#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

// One request as the server read it off the wire.
struct RecordedRequest {
    QByteArray raw; // request line, header lines and body, exactly as received
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// One accepted connection, for a script to read from and write to.
class ServerConnection {
public:
    // Reads one request (header lines and a Content-Length body); nothing when the client
    // closed or sent nothing within a few seconds.
    std::optional<RecordedRequest> readRequest();
    void send(const QByteArray& bytes);
    // Sends all the bytes; false once the peer has gone.
    bool sendAll(const QByteArray& bytes);
    void pause(int milliseconds);
    bool peerClosed(int waitMilliseconds);

private:
    friend class ScriptedServer;
    ServerConnection(int socket, SSL* ssl, class ScriptedServer& server)
        : socket_(socket), ssl_(ssl), server_(server) {}
    long receive(char* buffer, int size, int timeoutMs);

    int socket_;
    SSL* ssl_;
    class ScriptedServer& server_;
    QByteArray pending_;
};

// A real loopback server (127.0.0.1, a free port) that plays a script on every connection,
// over TLS with a certificate made at start or in plain text. Requests are recorded.
class ScriptedServer {
public:
    using Script = std::function<void(ServerConnection&)>;
    enum class Certificate { Trusted, Expired, OtherHost };

    // A reply for each request: status, extra header lines, body and a delay before it.
    struct Reply {
        Reply(int status, QByteArray body, int delayMs = 0, QByteArray extraHeaders = {})
            : status(status), body(std::move(body)), delayMs(delayMs),
              extraHeaders(std::move(extraHeaders)) {}
        int status;
        QByteArray body;
        int delayMs;
        QByteArray extraHeaders;
    };
    // A script that answers each request of a connection and closes it.
    static Script answering(std::function<Reply(const RecordedRequest&)> reply);

    explicit ScriptedServer(Script script, bool tls = true,
                            Certificate certificate = Certificate::Trusted);
    ~ScriptedServer();

    int port() const { return port_; }
    QString url(const QString& path = QStringLiteral("/")) const;
    QByteArray certificatePem() const { return QByteArray::fromStdString(certificatePem_); }
    std::vector<RecordedRequest> requests() const;
    int connectionsAccepted() const { return accepted_; }
    void setScript(Script script);

private:
    friend class ServerConnection;
    void run();
    void record(const RecordedRequest& request);

    bool tls_;
    std::string certificatePem_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    mutable std::mutex mutex_;
    Script script_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};
