#pragma once

#include "http_transport.h"
#include "module_loader.h"

#include <QObject>
#include <QStringList>

#include <memory>

// SslHttpCli1: the program's HTTP(S) client. The libcurl client it stands for lives in the
// network module, so libcurl, the TLS library and their dependencies are not loaded when the
// program starts: prepare() has the module loaded, libcurl and TLS set up and the trust store
// read on a worker thread, then has the client shake hands with the service. A post made before
// that waits for the load in a local event loop, like any exchange, so the window stays live; while
// it waits the client counts as busy. Without the module every post fails as an exchange does: with
// the empty reply.
class NetworkClient : public QObject, public HttpTransport {
public:
    explicit NetworkClient(
        TlsSettings tls, QObject* parent = nullptr,
        QStringList modules = moduleCandidates(QStringLiteral("pelmora-network")));

    bool isReady() const override;
    void setIdleTimeout(std::chrono::milliseconds timeout) override;
    QByteArray post(const QString& url, const QByteArray& body) override;
    void prepare(const QString& url) override;

    // The module is loaded and the client made.
    bool isLoaded() const { return client_ != nullptr; }
    ModuleLoader& loader() { return loader_; }

private:
    void loaded();

    TlsSettings tls_;
    std::chrono::milliseconds idleTimeout_{10000};
    QString prepareUrl_;
    bool waitingForLoad_ = false;
    ModuleLoader loader_;
    std::unique_ptr<HttpTransport> client_;
};
