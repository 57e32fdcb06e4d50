// The companion service under load, in a process of its own, from client threads in this
// process:
//   - lookups and goods adds per second with a new TLS connection per request (as the tool
//     makes them), each beside nginx answering a fixed JSON reply over the same certificate
//     and the same TLS versions and suites when nginx is installed, in turns; once with
//     TLS 1.3 and once with a client that speaks only TLS 1.2; with each server's CPU time
//     per request;
//   - keep-alive goods adds at 8 and 64 clients;
//   - login time with a wrong password for unknown shop IDs against existing ones, taking
//     turns (medians);
//   - the service's memory before and after a flood of logins with distinct unknown IDs;
//   - with SHOP_BENCH_POSTGRES=URL (an empty PostgreSQL database), keep-alive goods adds at 8
//     clients against one instance on SQLite, one on PostgreSQL, and two over the PostgreSQL
//     database with the clients split between them, in turns.
//   shop_service_bench [seconds] [postgres-only]   (the latter: only the PostgreSQL comparison)
#include "data_dir.h"
#include "password.h"
#include "shop_server.h"
#include "sqlite_store.h"
#include "tls_client.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string goodsBody(int client, long i) {
    return R"({"shopid":"100001","fendian":"0","barcode":"bench-)" + std::to_string(client) + "-" +
           std::to_string(i % 500) + R"(","name":"可口可乐","price":"3.5","amount":"1"})";
}

// A barcode that neither the catalogue nor any goods add holds: the lookup's longest way.
std::string lookupBody(int client, long i) {
    return R"({"barcode":"miss-)" + std::to_string(client) + "-" + std::to_string(i % 500) +
           R"("})";
}

// Requests per second with goods adds, or with lookups of a barcode nobody entered. With a
// second port, every other client sends there.
double requestsPerSecond(const TlsClientContext& context, int firstPort, int clients,
                         bool keepAlive, int seconds, bool lookups = false, int secondPort = 0) {
    const char* path = lookups ? "/sh/code/search" : "/app/goods/add";
    const auto body = lookups ? lookupBody : goodsBody;
    std::atomic<long> done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            const int port = secondPort && c % 2 ? secondPort : firstPort;
            std::unique_ptr<TlsConnection> kept;
            for (long i = 0; !stop; ++i) {
                if (!keepAlive) {
                    done += postOnce(context, port, path, body(c, i)).status == 200;
                    continue;
                }
                try {
                    if (!kept)
                        kept = std::make_unique<TlsConnection>(context, port);
                    const auto reply = kept->send(postRequest(path, body(c, i))) ? kept->readReply()
                                                                                 : std::nullopt;
                    if (reply && reply->status == 200)
                        ++done;
                    else
                        kept.reset();
                } catch (const std::runtime_error&) {
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& thread : threads)
        thread.join();
    return double(done) / seconds;
}

// Runs the body in a child process, which the returned pid names.
pid_t inChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    return pid;
}

void waitForPort(const TlsClientContext& context, int port) {
    for (int i = 0; i < 100 && postOnce(context, port, "/", "").status == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void stopChild(pid_t pid) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

pid_t startService(const DataDir& data, const std::string& databaseUrl, int port) {
    return inChild([&] {
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        ShopServer server(databaseUrl, data.certificatePath(), data.keyPath());
        server.bind("127.0.0.1", port);
        std::thread stopper([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            server.stop();
        });
        server.run();
        stopper.join();
    });
}

pid_t startNginx(const DataDir& data, int port) {
    const std::string config = data.path + "/nginx.conf";
    std::ofstream(config)
        << "daemon off; worker_processes auto; pid " << data.path << "/nginx.pid; error_log "
        << data.path << "/nginx.log;\n"
        << "events { worker_connections 1024; }\n"
        << "http { access_log off; server { listen 127.0.0.1:" << port << " ssl;\n"
        << "ssl_certificate " << data.certificatePath() << "; ssl_certificate_key "
        << data.keyPath()
        << ";\n"
        // nginx 1.22 leaves TLS 1.3 out by default; the service's versions and suites, so
        // both sides make the same handshake.
        << "ssl_protocols TLSv1.2 TLSv1.3; ssl_ciphers ECDHE+AESGCM:ECDHE+CHACHA20; "
        << "ssl_prefer_server_ciphers on;\n"
        << "location / { default_type application/json; return 200 '{\"success\":true}'; } } }\n";
    return inChild([&] {
        ::execl("/usr/sbin/nginx", "nginx", "-c", config.c_str(), "-p", data.path.c_str(),
                static_cast<char*>(nullptr));
    });
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Login times for existing and unknown shops, one of each in turn, so whatever else the
// machine does falls on both alike.
std::pair<double, double> medianLoginMs(const TlsClientContext& context, int port,
                                        const std::function<std::string(int)>& existing,
                                        const std::function<std::string(int)>& unknown) {
    std::vector<double> times[2];
    for (int i = 0; i < 50; ++i) {
        for (int side = 0; side < 2; ++side) {
            TlsConnection connection(context, port);
            const auto start = Clock::now();
            connection.send(postRequest("/app/shop/login", (side ? unknown : existing)(i)));
            connection.readReply();
            times[side].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    return {median(times[0]), median(times[1])};
}

// The machine's load average over the last minute, written beside every figure.
std::string load() {
    std::ifstream loadavg("/proc/loadavg");
    std::string oneMinute;
    loadavg >> oneMinute;
    return "load " + oneMinute;
}

// CPU seconds a process and its children (nginx's workers) have used, user and system.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's closing parenthesis start at the 3rd, the state; the
    // 14th and 15th are the user and system clock ticks.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    double user = 0, system = 0;
    fields >> user >> system;
    double seconds = (user + system) / double(::sysconf(_SC_CLK_TCK));
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    for (pid_t child; children >> child;)
        seconds += cpuSeconds(child);
    return seconds;
}

long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

void floodWithUnknownShops(const TlsClientContext& context, int port, int logins) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < 8; ++c)
        threads.emplace_back([&] {
            for (int i; (i = next++) < logins;)
                postOnce(context, port, "/app/shop/login",
                         R"({"shopid":"flood)" + std::to_string(i) + R"(","password":"x"})");
        });
    for (auto& thread : threads)
        thread.join();
}

constexpr int kRounds = 5;

// What a handshake with the server at the port agrees on, to show both sides alike.
std::string agreed(const TlsClientContext& context, int port) {
    const TlsConnection connection(context, port);
    return connection.protocol() + " " + connection.cipher();
}

// New connection per request at 8 clients, in turns so that whatever else the machine runs
// falls on each alike: the service's lookups (a barcode nobody entered), its goods adds (which
// wait for their durable commit), and nginx's fixed reply; medians of the rounds.
void compareNewConnections(const char* client, const TlsClientContext& context, pid_t service,
                           int port, pid_t nginx, int nginxPort, int seconds) {
    const std::string before = load();
    std::vector<double> lookups, adds, fixed;
    // The server's CPU time per request, user and system, over all rounds: more work per
    // request shows here, a wait (a commit's flush) does not.
    double cpu[3] = {}, requests[3] = {};
    const auto round = [&](int kind, pid_t pid, int to, bool lookup) {
        const double start = cpuSeconds(pid);
        const double rate = requestsPerSecond(context, to, 8, false, seconds, lookup);
        cpu[kind] += cpuSeconds(pid) - start;
        requests[kind] += rate * seconds;
        return rate;
    };
    for (int i = 0; i < kRounds; ++i) {
        lookups.push_back(round(0, service, port, true));
        adds.push_back(round(1, service, port, false));
        if (nginxPort)
            fixed.push_back(round(2, nginx, nginxPort, false));
    }
    const auto micros = [&](int kind) { return 1e6 * cpu[kind] / std::max(requests[kind], 1.0); };
    std::printf("%s, new connection per request, 8 clients, medians of %d rounds (%s -> %s): "
                "service (%s) lookups %.0f/s, goods adds %.0f/s; server CPU per request %.0f "
                "and %.0f us\n",
                client, kRounds, before.c_str(), load().c_str(), agreed(context, port).c_str(),
                median(lookups), median(adds), micros(0), micros(1));
    if (nginxPort)
        std::printf("  nginx (%s) fixed reply %.0f/s, CPU per request %.0f us: lookups %.2fx "
                    "(target >= 0.90), goods adds %.2fx (target >= 0.80)\n",
                    agreed(context, nginxPort).c_str(), median(fixed), micros(2),
                    median(lookups) / median(fixed), median(adds) / median(fixed));
}

// Keep-alive goods adds at 8 clients, in turns so that whatever else the machine runs falls on
// each alike: one instance on SQLite, one on PostgreSQL, and two over the one PostgreSQL
// database with the clients split between them.
void comparePostgres(const TlsClientContext& context, const DataDir& data, const std::string& url,
                     int port, int seconds) {
    openStore(url)->addShop("100001", hashPassword("bench"));
    const pid_t services[] = {startService(data, sqliteUrl(data.databasePath()), port),
                              startService(data, url, port + 1), startService(data, url, port + 2)};
    for (int i = 0; i < 3; ++i)
        waitForPort(context, port + i);
    const std::string before = load();
    std::vector<double> sqlite, one, two;
    for (int round = 0; round < kRounds; ++round) {
        sqlite.push_back(requestsPerSecond(context, port, 8, true, seconds));
        one.push_back(requestsPerSecond(context, port + 1, 8, true, seconds));
        two.push_back(requestsPerSecond(context, port + 1, 8, true, seconds, false, port + 2));
    }
    for (const pid_t service : services)
        stopChild(service);
    std::printf("keep-alive goods adds at 8 clients, medians of %d rounds (%s -> %s): SQLite "
                "%.0f req/s; PostgreSQL one instance %.0f req/s (%.2fx SQLite, target >= 0.80), "
                "two instances %.0f req/s (%.2fx one, target >= 0.90)\n",
                kRounds, before.c_str(), load().c_str(), median(sqlite), median(one),
                median(one) / median(sqlite), median(two), median(two) / median(one));
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    ::signal(SIGPIPE, SIG_IGN);
    const DataDir data{
        (std::filesystem::temp_directory_path() / ("shop-bench-" + std::to_string(::getpid())))
            .string()};
    data.create();
    data.ensureCertificate();
    {
        SqliteStore store(data.databasePath());
        store.addShop("100001", hashPassword("bench"));
        for (int i = 0; i < 50; ++i)
            store.addShop(std::string("e").append(std::to_string(i)), hashPassword("bench"));
    }
    const TlsClientContext context(data.certificatePath());
    const int port = 20000 + ::getpid() % 20000;
    const char* postgres = std::getenv("SHOP_BENCH_POSTGRES");
    if (postgres && argc > 2 && std::string(argv[2]) == "postgres-only") {
        comparePostgres(context, data, postgres, port + 2, seconds);
        std::filesystem::remove_all(data.path);
        return 0;
    }

    const pid_t service = startService(data, sqliteUrl(data.databasePath()), port);
    waitForPort(context, port);
    const bool haveNginx = std::filesystem::exists("/usr/sbin/nginx");
    const pid_t nginx = haveNginx ? startNginx(data, port + 1) : 0;
    if (haveNginx)
        waitForPort(context, port + 1);

    const int nginxPort = haveNginx ? port + 1 : 0;
    compareNewConnections("TLS 1.3", context, service, port, nginx, nginxPort, seconds);
    const TlsClientContext tls12(data.certificatePath(), {TLS1_2_VERSION, TLS1_2_VERSION, {}});
    compareNewConnections("TLS 1.2 client", tls12, service, port, nginx, nginxPort, seconds);
    if (haveNginx)
        stopChild(nginx);
    else
        std::printf("nginx not installed (apt-get install -y nginx-light): no comparison\n");
    // A single round of keep-alive adds is at the mercy of a moment's stall of the machine:
    // medians of rounds, as every other figure, 8 and 64 clients in turns.
    const std::string keptLoad = load();
    std::vector<double> kept, kept64;
    for (int round = 0; round < kRounds; ++round) {
        kept.push_back(requestsPerSecond(context, port, 8, true, seconds));
        kept64.push_back(requestsPerSecond(context, port, 64, true, seconds));
    }
    std::printf("shop service, keep-alive goods adds, medians of %d rounds: %.0f req/s at 8 "
                "clients (target >= 4000), %.0f at 64 (%s -> %s)\n",
                kRounds, median(kept), median(kept64), keptLoad.c_str(), load().c_str());

    // Wrong passwords, each shop once: what someone probing for shop IDs would time.
    const std::string loginLoad = load();
    const auto [existing, unknown] = medianLoginMs(
        context, port,
        [](int i) { return R"({"shopid":"e)" + std::to_string(i) + R"(","password":"wrong"})"; },
        [](int i) { return R"({"shopid":"u)" + std::to_string(i) + R"(","password":"wrong"})"; });
    std::printf("login with a wrong password, median of 50 each, in turns: existing shop %.1f "
                "ms, unknown shop %.1f ms (difference %.1f %%, target within 10 %%) (%s -> %s)\n",
                existing, unknown, 100.0 * (unknown - existing) / existing, loginLoad.c_str(),
                load().c_str());

    const long before = residentKb(service);
    floodWithUnknownShops(context, port, 2000);
    const long after = residentKb(service);
    std::printf("service memory: %ld KiB before 2000 logins with distinct unknown shop IDs, %ld "
                "KiB after\n",
                before, after);
    stopChild(service);
    if (postgres)
        comparePostgres(context, data, postgres, port + 2, seconds);
    std::filesystem::remove_all(data.path);
    return 0;
}
