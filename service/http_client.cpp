#include "http_client.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <curl/curl.h>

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

bool curlInitialised() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

// Every libcurl call that can fail is checked: a setting that did not take, or a handle the
// multi interface did not accept, ends the exchange at once with the empty reply instead of
// leaving it to the idle time-out.
bool ok(CURLcode code) {
    return code == CURLE_OK;
}
bool ok(CURLMcode code) {
    return code == CURLM_OK;
}

// The settings every handle of the client shares, the warm-up's too.
bool setCommonOptions(CURL* easy) {
    return ok(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https")) &&
           ok(curl_easy_setopt(easy, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4)) &&
           // the request goes to the service, never elsewhere
           ok(curl_easy_setopt(easy, CURLOPT_PROXY, ""));
}

bool isPlainHttp(const QString& url) {
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

} // namespace

HttpClient::HttpClient(TlsSettings tls, QObject* parent) : QObject(parent), trust_(std::move(tls)) {
    curlTimer_.setSingleShot(true);
    connect(&curlTimer_, &QTimer::timeout, this, [this] { driveSockets(CURL_SOCKET_TIMEOUT, 0); });
}

// libcurl and its handles are set up at the first need, off the program's start-up path.
bool HttpClient::ensureHandles() {
    if (multi_)
        return true;
    if (!curlInitialised())
        return false;
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    const bool set =
        multi && easy &&
        ok(curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &HttpClient::onSocket)) &&
        ok(curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this)) &&
        ok(curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &HttpClient::onTimer)) &&
        ok(curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this)) &&
        ok(curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L)) && setCommonOptions(easy) &&
        ok(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0)) &&
        ok(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L)) &&
        ok(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpClient::onBody)) &&
        ok(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this)) &&
        ok(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpClient::onHeader)) &&
        ok(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this)) &&
        ok(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L)) &&
        ok(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpClient::onProgress)) &&
        ok(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this)) &&
        ok(curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &HttpClient::onConnected)) &&
        ok(curl_easy_setopt(easy, CURLOPT_PREREQDATA, this)) && configureTls(easy);
    if (!set) {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        return false;
    }
    multi_ = multi;
    easy_ = easy;
    return true;
}

void HttpClient::prepare(const QString& url) {
    if (warm_ || prepared_ || !ensureHandles())
        return;
    prepared_ = true;
    warmUrl_ = url.toUtf8();
    CURL* warm = curl_easy_init();
    const bool set = warm && ok(curl_easy_setopt(warm, CURLOPT_URL, warmUrl_.constData())) &&
                     // a handshake; no request is sent
                     ok(curl_easy_setopt(warm, CURLOPT_CONNECT_ONLY, 1L)) &&
                     setCommonOptions(warm) &&
                     ok(curl_easy_setopt(warm, CURLOPT_TIMEOUT_MS, long(idleTimeout_.count()))) &&
                     configureTls(warm) && ok(curl_multi_add_handle(multi_, warm));
    if (!set) {
        curl_easy_cleanup(warm); // the warm-up is only a head start: the first post does it all
        return;
    }
    warm_ = warm;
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

bool HttpClient::configureTls(CURL* easy) {
    const bool set = ok(curl_easy_setopt(easy, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2)) &&
                     ok(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L)) &&
                     ok(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L)) &&
                     // every connection: a full handshake
                     ok(curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L));
    if (!set)
        return false;
    // The system bundle holds the same certificates as the hashed folder; without the folder
    // libcurl parses the bundle once and keeps the store, instead of once per connection.
    // A TLS back end that takes no folder at all (Schannel) refuses the option as not built
    // in: it has no folder to drop.
    if (char* bundle = nullptr; ok(curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle)) && bundle) {
        const CURLcode dropped = curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        if (dropped != CURLE_OK && dropped != CURLE_NOT_BUILT_IN)
            return false;
    }
    return trust_.apply(easy);
}

QByteArray HttpClient::post(const QString& url, const QByteArray& body) {
    if (!isReady() || !ensureHandles())
        return {};
    Exchange exchange;
    exchange.url = url;
    exchange.body = body;
    current_ = &exchange;
    if (!startHop())
        endWithoutReply();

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

bool HttpClient::startHop() {
    Exchange& exchange = *current_;
    exchange.received.clear();
    exchange.headers.clear();
    exchange.status = 0;
    lastUploaded_ = 0;

    QList<QByteArray> headers = {"Accept: text/html,application/json"};
    if (!exchange.get)
        headers << "Content-Type: application/x-www-form-urlencoded;charset=utf-8";
    headers << "User-Agent: Mozilla/5.0";
    if (!exchange.get)
        headers << "Content-Length: " + QByteArray::number(exchange.body.size());
    curl_slist_free_all(requestHeaders_);
    requestHeaders_ = nullptr;
    for (const QByteArray& header : std::as_const(headers)) {
        curl_slist* longer = curl_slist_append(requestHeaders_, header.constData());
        if (!longer)
            return false;
        requestHeaders_ = longer;
    }

    const QByteArray url = exchange.url.toUtf8();
    const bool method =
        exchange.get
            ? ok(curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L))
            : ok(curl_easy_setopt(easy_, CURLOPT_POST, 1L)) &&
                  ok(curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                                      curl_off_t(exchange.body.size()))) &&
                  ok(curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, exchange.body.constData()));
    exchange.sinceActivity.start();
    return method && ok(curl_easy_setopt(easy_, CURLOPT_URL, url.constData())) &&
           ok(curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, requestHeaders_)) &&
           ok(curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, keepAlive_ ? 0L : 1L)) &&
           ok(curl_multi_add_handle(multi_, easy_));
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
        if (!startHop())
            endWithoutReply();
        return;
    }
    finish();
}

void HttpClient::abandon() {
    curl_multi_remove_handle(multi_, easy_);
    keepAlive_ = false;
    finish();
}

void HttpClient::endWithoutReply() {
    current_->received.clear();
    abandon();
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

int HttpClient::onConnected(void* self, char*, char*, int, int) {
    static_cast<HttpClient*>(self)->noteActivity();
    return CURL_PREREQFUNC_OK;
}

// ---- driving the multi handle from the event loop ---------------------------------------------

void HttpClient::driveSockets(curl_socket_t socket, int action) {
    int running = 0;
    if (!ok(curl_multi_socket_action(multi_, socket, action, &running))) {
        // The multi handle is in no state to go on: what runs ends now, not at the time-out.
        if (warm_)
            endWarmUp();
        if (current_)
            endWithoutReply();
        return;
    }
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
