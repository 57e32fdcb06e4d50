#include "network_client.h"

#include <QEventLoop>

namespace {

using StartNetwork = bool (*)(TlsSettings*);
using MakeClient = HttpTransport* (*)(const TlsSettings*);

} // namespace

NetworkClient::NetworkClient(TlsSettings tls, QObject* parent, QStringList modules)
    : QObject(parent), tls_(std::move(tls)),
      // The module, libcurl's global set-up, the TLS library's own and the trust store take
      // tens of milliseconds; off the window's thread they overlap the clerk's typing. The
      // loading thread fills in the settings' trust store; this thread reads the settings
      // again only once the load has finished.
      loader_(std::move(modules), {"pelmora_start_network", "pelmora_make_http_client"},
              [this](const ModuleLoader::Functions& functions) {
                  return reinterpret_cast<StartNetwork>(functions[0])(&tls_);
              }) {
    connect(&loader_, &ModuleLoader::finished, this, &NetworkClient::loaded);
}

bool NetworkClient::isReady() const {
    return !waitingForLoad_ && (!client_ || client_->isReady());
}

void NetworkClient::setIdleTimeout(std::chrono::milliseconds timeout) {
    idleTimeout_ = timeout;
    if (client_)
        client_->setIdleTimeout(timeout);
}

void NetworkClient::prepare(const QString& url) {
    if (prepareUrl_.isEmpty())
        prepareUrl_ = url;
    if (client_)
        client_->prepare(url);
    else
        loader_.start();
}

QByteArray NetworkClient::post(const QString& url, const QByteArray& body) {
    loader_.start();
    if (loader_.isLoading()) {
        waitingForLoad_ = true;
        QEventLoop loop;
        connect(&loader_, &ModuleLoader::finished, &loop, &QEventLoop::quit);
        loop.exec(); // also left when the application is asked to quit
        waitingForLoad_ = false;
    }
    if (!client_)
        return {};
    return client_->post(url, body);
}

void NetworkClient::loaded() {
    waitingForLoad_ = false; // a nested call may go ahead before the waiting one resumes
    const ModuleLoader::Functions& functions = loader_.functions();
    if (functions.isEmpty())
        return;
    client_.reset(reinterpret_cast<MakeClient>(functions[1])(&tls_));
    client_->setIdleTimeout(idleTimeout_);
    if (!prepareUrl_.isEmpty())
        client_->prepare(prepareUrl_);
}
