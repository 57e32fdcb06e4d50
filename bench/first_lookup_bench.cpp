// The first lookup of a run beside steady ones: each run is a fresh process that makes a
// client as the window does and times lookups against a loopback TLS server; the first
// carries whatever the client set up late (the network module, libcurl and the TLS library,
// the system trust store). The client is the window's, which loads the network module. Two ways:
// "window": as the window does it, prepare() at the first key and the lookup after a
// scanner's 13 digits (130 ms); "cold": the lookup with nothing set up before.
// The steady lookups that the first is held against come one scan apart (130 ms), as a till
// makes them: after such a pause the machine itself is no longer warm (a lookup made right
// after another took about half as long on the 2-core test machine, the first one included or
// not). The same number made back to back is shown beside them.
// Beside it, a 1 ms timer runs on the window's thread from the first key (or the first lookup,
// "cold") to the end of the first lookup, the module load included: its p99 lateness.
//   first_lookup_bench [runs [BASE_URL CERT_FILE]]   (a running shop service instead of the
//   loopback server; runs itself as the child: --child URL CERT_FILE MODE)
#include "module_search.h"
#include "network_client.h"
#include "request_channel.h"
#include "scripted_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSteady = 5;
constexpr int kLookups = 1 + 2 * kSteady; // the first, one scan apart, back to back
constexpr int kScanMs = 130;

int child(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    addModuleSearchDirectory(QStringLiteral(PELMORA_MODULE_BUILD_DIR));
    QFile certificate(QString::fromLocal8Bit(argv[3]));
    certificate.open(QIODevice::ReadOnly);
    NetworkClient client(TlsSettings{certificate.readAll()});
    RequestChannel channel(client);
    const QString url = QString::fromLocal8Bit(argv[2]);
    std::vector<double> lateness;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        lateness.push_back(double(sinceTick.nsecsElapsed()) / 1e6 - 1);
        sinceTick.start();
    });
    sinceTick.start();
    ticker.start();
    if (QByteArray(argv[4]) == "window") {
        client.prepare(url);
        Delay(kScanMs);
    }
    for (int i = 0; i < kLookups; ++i) {
        if (i > 0 && i <= kSteady)
            Delay(kScanMs);
        QElapsedTimer timer;
        timer.start();
        const QString reply =
            channel.PostJson(url, QStringLiteral(R"({"barcode":"6901234567892"})"));
        ticker.stop();
        std::printf("%.3f ", double(timer.nsecsElapsed()) / 1e6);
        if (reply.isEmpty())
            return 1;
    }
    std::sort(lateness.begin(), lateness.end());
    std::printf("%.3f\n", lateness.empty() ? 0.0 : lateness[lateness.size() * 99 / 100]);
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && QByteArray(argv[1]) == "--child")
        return child(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    ScriptedServer server(ScriptedServer::answering([](const RecordedRequest&) {
        return ScriptedServer::Reply(200, R"({"success":true,"name":"可口可乐","price":3.5})");
    }));
    QTemporaryFile certificate;
    certificate.open();
    certificate.write(server.certificatePem());
    certificate.flush();
    QByteArray lookupUrl = server.url(QStringLiteral("/sh/code/search")).toUtf8();
    QByteArray certificateFile = certificate.fileName().toUtf8();
    if (argc == 4) {
        lookupUrl = QByteArray(argv[2]) + "/sh/code/search";
        certificateFile = argv[3];
    }
    std::printf("runs: %d (medians)\n", runs);
    for (const char* mode : {"window", "cold"}) {
        const QByteArray command =
            QByteArray(argv[0]) + " --child " + lookupUrl + ' ' + certificateFile + ' ' + mode;
        std::vector<double> first, steady, backToBack, latenessP99;
        for (int run = 0; run < runs; ++run) {
            FILE* out = ::popen(command.constData(), "r");
            double times[kLookups] = {};
            for (double& t : times) {
                if (std::fscanf(out, "%lf", &t) != 1) {
                    std::fprintf(stderr, "first_lookup_bench: a run failed\n");
                    return 1;
                }
            }
            double p99 = 0;
            if (std::fscanf(out, "%lf", &p99) != 1) {
                std::fprintf(stderr, "first_lookup_bench: a run failed\n");
                return 1;
            }
            ::pclose(out);
            latenessP99.push_back(p99);
            first.push_back(times[0]);
            steady.push_back(median(std::vector<double>(times + 1, times + 1 + kSteady)));
            backToBack.push_back(median(std::vector<double>(times + 1 + kSteady, times + kLookups)));
        }
        std::printf("%-6s first lookup %.1f ms, steady lookup one scan apart %.1f ms: ratio %.2f "
                    "(target <= 1.50); back to back %.1f ms (ratio %.2f)\n",
                    mode, median(first), median(steady), median(first) / median(steady),
                    median(backToBack), median(first) / median(backToBack));
        std::printf(
            "%-6s 1 ms timer's lateness to the end of the first lookup, p99: median %.2f ms,"
            " worst run %.2f ms (target <= 4)\n",
            mode, median(latenessP99), *std::max_element(latenessP99.begin(), latenessP99.end()));
    }
    return 0;
}
