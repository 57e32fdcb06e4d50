// The request channel: round trips against a loopback TLS server, beside a bare libcurl
// easy loop making the same exchanges; the window's liveness while a request waits; JSON.
#include "http_client.h"
#include "json.h"
#include "request_channel.h"
#include "scripted_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>

namespace {

// The goods-add body posted by both round-trip benchmarks and by the lateness benchmark, so the
// libcurl loop and the channel send the same bytes.
const QString kBody = QStringLiteral(
    R"({"shopid":"100001","fendian":"0","barcode":"6901234567892","name":"可口可乐","price":"3.5","amount":"24"})");

// A function-local static: the loopback server is built on first use and then shared by both
// round-trip benchmarks. It replies 200 with success true to every request, whatever that request
// holds.
ScriptedServer& server() {
    static ScriptedServer instance(ScriptedServer::answering(
        [](const RecordedRequest&) { return ScriptedServer::Reply(200, R"({"success":true})"); }));
    return instance;
}

// The client and the channel are built once, outside the timed loop, so each iteration times one
// exchange only. The client trusts the loopback server's own certificate.
void PostJsonRoundTrip(benchmark::State& state) {
    HttpClient client(TlsSettings{server().certificatePem()});
    RequestChannel channel(client);
    const QString url = server().url(QStringLiteral("/app/goods/add"));
    for (auto _ : state)
        benchmark::DoNotOptimize(channel.PostJson(url, kBody));
}
// MinTime(3) keeps the benchmark repeating for at least three seconds before it reports.
BENCHMARK(PostJsonRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(3);

// The libcurl write callback appends each chunk to the std::string given as write data. It returns
// size * count because a smaller count would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The same trust as the tool's: the system store, cached by libcurl, plus the server's certificate.
CURLcode addServerCertificate(CURL*, void* sslContext, void* certificate) {
    // Runs while libcurl builds the TLS context. It adds the parsed certificate to that context's
    // store, and returning CURLE_OK lets the handshake proceed.
    X509_STORE_add_cert(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext)),
                        static_cast<X509*>(certificate));
    return CURLE_OK;
}

void BareCurlRoundTrip(benchmark::State& state) {
    CURL* easy = curl_easy_init();
    const QByteArray pem = server().certificatePem();
    // The PEM bytes are parsed through a memory BIO. The BIO can be freed at once because the X509
    // stands on its own until X509_free at the end.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    const QByteArray url = server().url(QStringLiteral("/app/goods/add")).toUtf8();
    const QByteArray body = kBody.toUtf8();
    curl_slist* headers = curl_slist_append(nullptr, "Accept: text/html,application/json");
    headers =
        curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded;charset=utf-8");
    headers = curl_slist_append(headers, "User-Agent: Mozilla/5.0");
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    // HTTP/1.0, a TLS 1.2 floor and no session-ID cache keep libcurl from resuming an earlier TLS
    // session. These mirror the headers and protocol the tool's client sends.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    // With no CA directory, trust comes from libcurl's CA bundle plus the certificate added in the
    // callback.
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, addServerCertificate);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, certificate);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // POSTFIELDS points at body's buffer without copying it, so body must outlive every perform.
    // The explicit size spares libcurl a strlen.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    std::string reply;
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
    for (auto _ : state) {
        // Cleared each iteration so reply holds only this exchange's answer.
        reply.clear();
        curl_easy_perform(easy);
        benchmark::DoNotOptimize(reply);
    }
    // The handle, the header list and the certificate outlive the loop and are released only after
    // it.
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    X509_free(certificate);
}
BENCHMARK(BareCurlRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(3);

// How late a 1 ms timer fires while a request waits on a server that stays silent.
void TimerLatenessWhileWaiting(benchmark::State& state) {
    // Each connection reads a request and then pauses for 1500 ms, so the request below waits that
    // long.
    ScriptedServer silent([](ServerConnection& connection) {
        if (connection.readRequest())
            connection.pause(1500);
    });
    HttpClient client(TlsSettings{silent.certificatePem()});
    RequestChannel channel(client);
    std::vector<double> lateness;
    for (auto _ : state) {
        // A fresh timer each iteration, destroyed at its end, so ticks are counted only while this
        // request waits. Ticks fire only if the channel keeps the event loop running during the
        // wait.
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QElapsedTimer since;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // Lateness is the gap since the previous tick minus the 1 ms interval, floored at
            // zero. For example, a 3.4 ms gap counts as 2.4 ms late.
            lateness.push_back(std::max(0.0, since.nsecsElapsed() / 1e6 - 1.0));
            since.restart();
        });
        since.start();
        tick.start(1);
        channel.PostJson(silent.url(), kBody);
    }
    std::sort(lateness.begin(), lateness.end());
    // The 99th percentile is read by index from the sorted values. With 250 ticks the index is
    // 247; with none the figure is 0.
    state.counters["p99_lateness_ms"] = lateness.empty() ? 0 : lateness[lateness.size() * 99 / 100];
    state.counters["ticks"] = double(lateness.size());
}
// Exactly two waits are measured.
BENCHMARK(TimerLatenessWhileWaiting)->Unit(benchmark::kMillisecond)->Iterations(2);

void JsonWrite(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonObject()
                                     .addText("shopid", "100001")
                                     .addText("fendian", "0")
                                     .addText("barcode", "6901234567892")
                                     .addText("name", "可口可乐")
                                     .addText("price", "3.5")
                                     .toText());
    // Reports objects serialised per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(JsonWrite);

void JsonRead(benchmark::State& state) {
    const QString reply =
        QStringLiteral(R"({"success":true,"name":"可口可乐","guige":"330ml","price":3.5})");
    for (auto _ : state)
        benchmark::DoNotOptimize(memberText(reply, QStringLiteral("success")));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(JsonRead);

} // namespace

// The application object exists before any benchmark creates timers or clients.
// benchmark::Initialize then removes its own flags from argc and argv.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
