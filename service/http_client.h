#pragma once

#include "http_transport.h"
#include "redirect_policy.h"
#include "tls_trust.h"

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

// The libcurl client behind SslHttpCli1, one exchange at a time. libcurl's multi interface is
// driven from the Qt event loop (socket notifiers and a timer), so a post waits in a local
// event loop and the window keeps handling events, nested operations included. libcurl is
// set up at the first post or prepare(), not when the client is made; from then the one
// easy handle lives as long as the client, which keeps its connection and TLS setup warm.
class HttpClient : public QObject, public HttpTransport {
    Q_OBJECT
public:
    // The longest reply body taken: a longer one ends the exchange, and post() returns
    // nothing, so a reply that never ends cannot grow the program's memory.
    static constexpr qsizetype kMaxReplyBytes = 1024 * 1024;

    explicit HttpClient(TlsSettings tls, QObject* parent = nullptr);
    ~HttpClient() override;

    bool isReady() const override { return current_ == nullptr; }
    void setIdleTimeout(std::chrono::milliseconds timeout) override { idleTimeout_ = timeout; }

    // Posts the body and waits for the end of the exchange while events are processed.
    // Returns the final response's body, whatever its status, or as much of it as arrived
    // before the exchange failed, timed out or the application was asked to quit; nothing for
    // a body over kMaxReplyBytes. Must
    // only be called while the client is ready.
    QByteArray post(const QString& url, const QByteArray& body) override;

    // Sets up ahead what the first exchange would otherwise set up itself, without waiting:
    // libcurl, the name lookup, the TLS library and the trust store, by one TLS handshake
    // with the given address (no request is sent). Once a client's life; later calls do
    // nothing.
    void prepare(const QString& url) override;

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

    bool ensureHandles();
    bool configureTls(CURL* easy);
    void endWarmUp();
    bool startHop();
    void driveSockets(curl_socket_t socket, int action);
    void collectFinished();
    void hopFinished(int curlCode);
    void abandon();
    void endWithoutReply();
    void finish();
    void noteActivity();

    TlsTrust trust_;
    std::chrono::milliseconds idleTimeout_{10000};
    QTimer curlTimer_;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    CURL* warm_ = nullptr; // the handshake of prepare(), while it runs
    QByteArray warmUrl_;
    bool prepared_ = false;
    curl_slist* requestHeaders_ = nullptr;
    QHash<curl_socket_t, std::pair<QSocketNotifier*, QSocketNotifier*>> notifiers_;
    Exchange* current_ = nullptr;
    bool keepAlive_ = false;
    curl_off_t lastUploaded_ = 0;
};
