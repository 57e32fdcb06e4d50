#pragma once

#include "redirect_policy.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

#include <curl/curl.h>

class QSocketNotifier;

// SslContext1: the TLS settings every connection of the client is made with. The server's
// certificate chain and host name are always verified, against the system's trust store
// plus the certificates given here; TLS 1.2 is the lowest version offered.
struct TlsSettings {
    QByteArray extraCertificatesPem;
};

// SslHttpCli1: one HTTP(S) client, one exchange at a time. libcurl's multi interface is
// driven from the Qt event loop (socket notifiers and a timer), so a post waits in a local
// event loop and the window keeps handling events, nested operations included. libcurl is
// set up at the first post or prepare(), not when the client is made; from then the one
// easy handle lives as long as the client, which keeps its connection and TLS setup warm.
class HttpClient : public QObject {
    Q_OBJECT
public:
    // The longest reply body taken: a longer one ends the exchange, and post() returns
    // nothing, so a reply that never ends cannot grow the program's memory.
    static constexpr qsizetype kMaxReplyBytes = 1024 * 1024;

    explicit HttpClient(TlsSettings tls, QObject* parent = nullptr);
    ~HttpClient() override;

    // httpReady: no exchange in flight (redirects included).
    bool isReady() const { return current_ == nullptr; }

    // Timeout: the longest time with nothing connected, sent or received.
    void setIdleTimeout(std::chrono::milliseconds timeout) { idleTimeout_ = timeout; }

    // Posts the body and waits for the end of the exchange while events are processed.
    // Returns the final response's body, whatever its status, or as much of it as arrived
    // before the exchange failed, timed out or the application was asked to quit; nothing for
    // a body over kMaxReplyBytes. Must
    // only be called while the client is ready.
    QByteArray post(const QString& url, const QByteArray& body);

    // Sets up ahead what the first exchange would otherwise set up itself, without waiting:
    // libcurl, the name lookup, the TLS library and the trust store, by one TLS handshake
    // with the given address (no request is sent). Once a client's life; later calls do
    // nothing.
    void prepare(const QString& url);

signals:
    void exchangeEnded();

private:
    struct Exchange;

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    static int onConnected(void* self, char*, char*, int, int);
    static int onSslContext(CURL* easy, void* sslContext, void* self);

    void ensureHandles();
    void configureTls(CURL* easy);
    void endWarmUp();
    void startHop();
    void driveSockets(curl_socket_t socket, int action);
    void collectFinished();
    void hopFinished(int curlCode);
    void abandon();
    void finish();
    void noteActivity();

    TlsSettings tls_;
    std::chrono::milliseconds idleTimeout_{10000};
    QTimer curlTimer_;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    CURL* warm_ = nullptr; // the handshake of prepare(), while it runs
    QByteArray warmUrl_;
    bool prepared_ = false;
    curl_slist* requestHeaders_ = nullptr;
    QHash<curl_socket_t, std::pair<QSocketNotifier*, QSocketNotifier*>> notifiers_;
    std::vector<std::shared_ptr<void>> extraCertificates_; // OpenSSL X509 objects
    Exchange* current_ = nullptr;
    bool keepAlive_ = false;
    curl_off_t lastUploaded_ = 0;
};
