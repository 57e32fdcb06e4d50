#include "http_client.h"

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>

#include <curl/curl.h>
#if PELMORA_TRUST_THROUGH_OPENSSL
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#endif

struct HttpClient::Exchange {
    QString url;
    QByteArray body;
    bool get = false;
    int redirects = 0;
    int status = 0;
    HeaderList headers;
    QByteArray received;
    QElapsedTimer sinceActivity;
    bool done = false;
};

namespace {

constexpr int kMaxRedirects = 5;

void ensureCurlInitialised() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(initialised);
}

bool isPlainHttp(const QString& url) {
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

} // namespace

HttpClient::HttpClient(TlsSettings tls, QObject* parent) : QObject(parent), tls_(std::move(tls)) {
    curlTimer_.setSingleShot(true);
    connect(&curlTimer_, &QTimer::timeout, this, [this] { driveSockets(CURL_SOCKET_TIMEOUT, 0); });
}

// libcurl and its handles are set up at the first need, off the program's start-up path.
void HttpClient::ensureHandles() {
    if (multi_)
        return;
    ensureCurlInitialised();
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &HttpClient::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &HttpClient::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 1L);

    easy_ = curl_easy_init();
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_PROXY, ""); // the request goes to the service, never elsewhere
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpClient::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpClient::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &HttpClient::onProgress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &HttpClient::onConnected);
    curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
    configureTls(easy_);
}

void HttpClient::prepare(const QString& url) {
    ensureHandles();
    if (warm_ || prepared_)
        return;
    prepared_ = true;
    warm_ = curl_easy_init();
    warmUrl_ = url.toUtf8();
    curl_easy_setopt(warm_, CURLOPT_URL, warmUrl_.constData());
    curl_easy_setopt(warm_, CURLOPT_CONNECT_ONLY, 1L); // a handshake; no request is sent
    curl_easy_setopt(warm_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(warm_, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    curl_easy_setopt(warm_, CURLOPT_PROXY, "");
    curl_easy_setopt(warm_, CURLOPT_TIMEOUT_MS, long(idleTimeout_.count()));
    configureTls(warm_);
    curl_multi_add_handle(multi_, warm_);
}

void HttpClient::endWarmUp() {
    curl_multi_remove_handle(multi_, warm_);
    curl_easy_cleanup(warm_);
    warm_ = nullptr;
}

HttpClient::~HttpClient() {
    if (!multi_)
        return;
    if (current_)
        abandon();
    if (warm_)
        endWarmUp();
    curl_easy_cleanup(easy_);
    curl_slist_free_all(requestHeaders_);
    curl_multi_cleanup(multi_); // while curlTimer_ still exists: cleanup may call onTimer
    for (auto [reader, writer] : std::as_const(notifiers_)) {
        delete reader;
        delete writer;
    }
}

void HttpClient::configureTls(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L); // every connection: full handshake
    // The system bundle holds the same certificates as the hashed folder; without the folder
    // libcurl parses the bundle once and keeps the store, instead of once per connection.
    if (char* bundle = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle)
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    if (tls_.extraCertificatesPem.isEmpty())
        return;
#if PELMORA_TRUST_THROUGH_OPENSSL
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    if (version->ssl_version && QByteArray(version->ssl_version).startsWith("OpenSSL")) {
        // The extra certificates join the system store that libcurl loads once and caches;
        // a CA blob instead would be parsed again, system bundle and all, on every connection.
        if (extraCertificates_.empty()) {
            BIO* pem = BIO_new_mem_buf(tls_.extraCertificatesPem.constData(),
                                       int(tls_.extraCertificatesPem.size()));
            while (X509* certificate = PEM_read_bio_X509(pem, nullptr, nullptr, nullptr))
                extraCertificates_.emplace_back(certificate,
                                                [](void* c) { X509_free(static_cast<X509*>(c)); });
            BIO_free(pem);
            ERR_clear_error(); // the end of the PEM text reads as an error
        }
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &HttpClient::onSslContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
        return;
    }
#endif
    // Other TLS back ends: a CA blob replaces the default bundle, so the system's goes first.
    QByteArray bundle;
    char* systemBundle = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle) {
        QFile file(QString::fromLocal8Bit(systemBundle));
        if (file.open(QIODevice::ReadOnly))
            bundle = file.readAll() + '\n';
    }
    bundle += tls_.extraCertificatesPem;
    curl_blob blob{bundle.data(), static_cast<size_t>(bundle.size()), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
}

QByteArray HttpClient::post(const QString& url, const QByteArray& body) {
    if (!isReady())
        return {};
    ensureHandles();
    Exchange exchange;
    exchange.url = url;
    exchange.body = body;
    current_ = &exchange;
    startHop();

    QTimer idleCheck;
    idleCheck.setInterval(std::clamp<std::chrono::milliseconds>(
        idleTimeout_ / 5, std::chrono::milliseconds(10), std::chrono::milliseconds(1000)));
    connect(&idleCheck, &QTimer::timeout, this, [this, &exchange] {
        if (current_ == &exchange &&
            std::chrono::milliseconds(exchange.sinceActivity.elapsed()) >= idleTimeout_)
            abandon();
    });
    if (!exchange.done) {
        QEventLoop loop;
        connect(this, &HttpClient::exchangeEnded, &loop, [&] {
            if (exchange.done)
                loop.quit();
        });
        idleCheck.start();
        loop.exec();
    }
    // The loop also returns when the application has been asked to quit.
    if (!exchange.done)
        abandon();
    return exchange.received;
}

void HttpClient::startHop() {
    Exchange& exchange = *current_;
    exchange.received.clear();
    exchange.headers.clear();
    exchange.status = 0;
    lastUploaded_ = 0;

    const QByteArray url = exchange.url.toUtf8();
    curl_easy_setopt(easy_, CURLOPT_URL, url.constData());
    curl_slist_free_all(requestHeaders_);
    requestHeaders_ = curl_slist_append(nullptr, "Accept: text/html,application/json");
    if (exchange.get) {
        requestHeaders_ = curl_slist_append(requestHeaders_, "User-Agent: Mozilla/5.0");
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else {
        requestHeaders_ = curl_slist_append(
            requestHeaders_, "Content-Type: application/x-www-form-urlencoded;charset=utf-8");
        requestHeaders_ = curl_slist_append(requestHeaders_, "User-Agent: Mozilla/5.0");
        const QByteArray length = "Content-Length: " + QByteArray::number(exchange.body.size());
        requestHeaders_ = curl_slist_append(requestHeaders_, length.constData());
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(exchange.body.size()));
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, exchange.body.constData());
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, requestHeaders_);
    curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, keepAlive_ ? 0L : 1L);
    exchange.sinceActivity.start();
    curl_multi_add_handle(multi_, easy_);
}

void HttpClient::hopFinished(int curlCode) {
    curl_multi_remove_handle(multi_, easy_);
    Exchange& exchange = *current_;
    keepAlive_ = curlCode == CURLE_OK && responseKeepsAlive(exchange.headers);
    const auto location = headerValue(exchange.headers, "Location");
    if (curlCode == CURLE_OK && location && exchange.redirects < kMaxRedirects) {
        const QString next = resolveRedirect(exchange.url, QString::fromUtf8(*location));
        if (isPlainHttp(next) && !isPlainHttp(exchange.url)) {
            // Following would resend the body, the password among it, in the clear.
            exchange.received.clear();
            finish();
            return;
        }
        ++exchange.redirects;
        exchange.get = exchange.get || redirectBecomesGet(exchange.status);
        exchange.url = next;
        startHop();
        return;
    }
    finish();
}

void HttpClient::abandon() {
    curl_multi_remove_handle(multi_, easy_);
    keepAlive_ = false;
    finish();
}

void HttpClient::finish() {
    current_->done = true;
    current_ = nullptr;
    emit exchangeEnded();
}

void HttpClient::noteActivity() {
    if (current_)
        current_->sinceActivity.restart();
}

// ---- libcurl callbacks --------------------------------------------------------------------

int HttpClient::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    auto* client = static_cast<HttpClient*>(self);
    if (what == CURL_POLL_REMOVE) {
        // Deleted at once: curl may announce the same socket number again right away.
        const auto pair = client->notifiers_.take(socket);
        delete pair.first;
        delete pair.second;
        return 0;
    }
    auto& [reader, writer] = client->notifiers_[socket];
    if (!reader) {
        reader = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read);
        writer = new QSocketNotifier(qintptr(socket), QSocketNotifier::Write);
        connect(reader, &QSocketNotifier::activated, client,
                [client, socket] { client->driveSockets(socket, CURL_CSELECT_IN); });
        connect(writer, &QSocketNotifier::activated, client,
                [client, socket] { client->driveSockets(socket, CURL_CSELECT_OUT); });
    }
    reader->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    writer->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

int HttpClient::onTimer(CURLM*, long timeoutMs, void* self) {
    auto* client = static_cast<HttpClient*>(self);
    if (timeoutMs < 0)
        client->curlTimer_.stop();
    else
        client->curlTimer_.start(int(timeoutMs)); // 0: as soon as the event loop runs
    return 0;
}

size_t HttpClient::onBody(char* data, size_t size, size_t count, void* self) {
    auto* client = static_cast<HttpClient*>(self);
    if (!client->current_)
        return 0;
    QByteArray& received = client->current_->received;
    if (received.size() + qsizetype(size * count) > kMaxReplyBytes) {
        received = QByteArray(); // the exchange ends with the empty reply
        return 0;                // libcurl ends the transfer with a write error
    }
    received.append(data, qsizetype(size * count));
    client->noteActivity();
    return size * count;
}

size_t HttpClient::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* client = static_cast<HttpClient*>(self);
    if (!client->current_)
        return 0;
    Exchange& exchange = *client->current_;
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response begins (an interim 100 is followed by the real one).
        exchange.headers.clear();
        exchange.status = line.mid(line.indexOf(' ') + 1, 3).toInt();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        exchange.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    client->noteActivity();
    return size * count;
}

int HttpClient::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* client = static_cast<HttpClient*>(self);
    if (uploaded != client->lastUploaded_) {
        client->lastUploaded_ = uploaded;
        client->noteActivity();
    }
    return 0;
}

int HttpClient::onSslContext(CURL*, void* sslContext, void* self) {
#if PELMORA_TRUST_THROUGH_OPENSSL
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    for (const auto& certificate : static_cast<HttpClient*>(self)->extraCertificates_)
        X509_STORE_add_cert(store, static_cast<X509*>(certificate.get()));
#else
    Q_UNUSED(sslContext);
    Q_UNUSED(self);
#endif
    return CURLE_OK;
}

int HttpClient::onConnected(void* self, char*, char*, int, int) {
    static_cast<HttpClient*>(self)->noteActivity();
    return CURL_PREREQFUNC_OK;
}

// ---- driving the multi handle from the event loop ---------------------------------------------

void HttpClient::driveSockets(curl_socket_t socket, int action) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, action, &running);
    collectFinished();
}

void HttpClient::collectFinished() {
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &pending)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        if (message->easy_handle == warm_)
            endWarmUp(); // set up: the name, the TLS library and the trust store
        else if (current_)
            hopFinished(message->data.result);
    }
}
