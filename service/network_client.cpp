#include "network_client.h"

#include <QThread>

namespace {

using StartNetwork = bool (*)();

} // namespace

NetworkClient::NetworkClient(TlsSettings tls, QObject* parent, QStringList modules)
    : QObject(parent), tls_(std::move(tls)), modules_(std::move(modules)) {}

NetworkClient::~NetworkClient() {
    if (loader_)
        loader_->wait();
    delete loader_;
}

bool NetworkClient::isReady() const {
    return !client_ || client_->isReady();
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
        startLoading();
}

QByteArray NetworkClient::post(const QString& url, const QByteArray& body) {
    startLoading();
    if (!finishLoading())
        return {};
    return client_->post(url, body);
}

void NetworkClient::startLoading() {
    if (loader_ || client_ || modules_.isEmpty())
        return;
    // The module, libcurl's global set-up and the TLS library's own take tens of milliseconds;
    // off the window's thread they overlap the clerk's typing.
    loader_ = QThread::create([this] {
        const QList<QFunctionPointer> functions =
            loadModuleFunctions(modules_, {"pelmora_start_network", "pelmora_make_http_client"});
        if (functions.isEmpty() || !reinterpret_cast<StartNetwork>(functions[0])())
            return;
        makeClient_ = reinterpret_cast<MakeClient>(functions[1]);
    });
    connect(loader_, &QThread::finished, this, &NetworkClient::finishLoading);
    loader_->start();
}

bool NetworkClient::finishLoading() {
    if (loader_) {
        loader_->wait();
        delete loader_;
        loader_ = nullptr;
        modules_.clear(); // one attempt a run: a missing module stays missing
        if (makeClient_) {
            client_.reset(makeClient_(&tls_));
            client_->setIdleTimeout(idleTimeout_);
            if (!prepareUrl_.isEmpty())
                client_->prepare(prepareUrl_);
        }
    }
    return client_ != nullptr;
}
