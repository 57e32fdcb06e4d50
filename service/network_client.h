#pragma once

#include "http_transport.h"
#include "module_search.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QThread;

// SslHttpCli1: the program's HTTP(S) client. The libcurl client it stands for lives in the
// network module, so libcurl, the TLS library and their dependencies are not loaded when the
// program starts: prepare() loads the module and sets up libcurl and TLS on a worker thread,
// then has the client shake hands with the service; a post made before that waits for the
// load. Without the module every post fails as an exchange does: with the empty reply.
class NetworkClient : public QObject, public HttpTransport {
public:
    explicit NetworkClient(
        TlsSettings tls, QObject* parent = nullptr,
        QStringList modules = moduleCandidates(QStringLiteral("pelmora-network")));
    ~NetworkClient() override;

    bool isReady() const override;
    void setIdleTimeout(std::chrono::milliseconds timeout) override;
    QByteArray post(const QString& url, const QByteArray& body) override;
    void prepare(const QString& url) override;

    // The module is loaded and the client made.
    bool isLoaded() const { return client_ != nullptr; }

private:
    using MakeClient = HttpTransport* (*)(const TlsSettings*);
    void startLoading();
    // Waits for the load when it still runs; true once the client exists.
    bool finishLoading();

    TlsSettings tls_;
    QStringList modules_;
    std::chrono::milliseconds idleTimeout_{10000};
    QString prepareUrl_;
    QThread* loader_ = nullptr;
    MakeClient makeClient_ = nullptr; // written by the loader thread, read once it ended
    std::unique_ptr<HttpTransport> client_;
};
