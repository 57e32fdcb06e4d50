// Goods adds per second at concurrency 8 against the companion service, with a new TLS
// connection per request (as the tool makes them) and with keep-alive; beside nginx
// answering a fixed JSON reply over the same certificate, when nginx is installed.
//   shop_service_bench [seconds]
#include "data_dir.h"
#include "password.h"
#include "shop_server.h"

#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

constexpr int kClients = 8;

double requestsPerSecond(const DataDir& data, int port, const char* path, bool keepAlive,
                         int seconds) {
    std::atomic<long> done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            std::unique_ptr<httplib::SSLClient> kept;
            for (long i = 0; !stop; ++i) {
                std::unique_ptr<httplib::SSLClient> fresh;
                httplib::SSLClient* client = kept.get();
                if (!client) {
                    fresh = std::make_unique<httplib::SSLClient>("localhost", port);
                    fresh->set_ca_cert_path(data.certificatePath().c_str());
                    fresh->enable_server_certificate_verification(true);
                    fresh->set_keep_alive(keepAlive);
                    fresh->set_tcp_nodelay(true);
                    client = fresh.get();
                    if (keepAlive)
                        kept = std::move(fresh);
                }
                const std::string body = R"({"shopid":"100001","fendian":"0","barcode":"bench-)" +
                                         std::to_string(c) + "-" + std::to_string(i % 500) +
                                         R"(","name":"可口可乐","price":"3.5","amount":"1"})";
                if (auto result = client->Post(path, body, "application/json");
                    result && result->status == 200)
                    ++done;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& client : clients)
        client.join();
    return double(done) / seconds;
}

pid_t startNginx(const DataDir& data, int port) {
    const std::string config = data.path + "/nginx.conf";
    std::ofstream(config)
        << "daemon off; master_process off; worker_processes 1; pid " << data.path
        << "/nginx.pid; error_log " << data.path << "/nginx.log;\n"
        << "events { worker_connections 1024; }\n"
        << "http { access_log off; server { listen 127.0.0.1:" << port << " ssl;\n"
        << "ssl_certificate " << data.certificatePath() << "; ssl_certificate_key "
        << data.keyPath() << ";\n"
        << "location / { default_type application/json; return 200 '{\"success\":true}'; } } }\n";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/usr/sbin/nginx", "nginx", "-c", config.c_str(), "-p", data.path.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    ::signal(SIGPIPE, SIG_IGN);
    DataDir data{
        (std::filesystem::temp_directory_path() / ("shop-bench-" + std::to_string(::getpid())))
            .string()};
    data.create();
    data.ensureCertificate();
    Store(data.databasePath()).addShop("100001", hashPassword("bench"));
    ShopServer server(data);
    const int port = server.bind("127.0.0.1", 0);
    std::thread serving([&] { server.run(); });

    const double fresh = requestsPerSecond(data, port, "/app/goods/add", false, seconds);
    const double kept = requestsPerSecond(data, port, "/app/goods/add", true, seconds);
    server.stop();
    serving.join();
    std::printf("shop service, goods add, %d clients: %.0f req/s new connection each, %.0f req/s "
                "keep-alive\n",
                kClients, fresh, kept);

    if (std::filesystem::exists("/usr/sbin/nginx")) {
        const int nginxPort = port + 1;
        const pid_t nginx = startNginx(data, nginxPort);
        const double nginxFresh =
            requestsPerSecond(data, nginxPort, "/app/goods/add", false, seconds);
        const double nginxKept =
            requestsPerSecond(data, nginxPort, "/app/goods/add", true, seconds);
        ::kill(nginx, SIGTERM);
        ::waitpid(nginx, nullptr, 0);
        std::printf("nginx, fixed reply, %d clients: %.0f req/s new connection each, %.0f req/s "
                    "keep-alive\n",
                    kClients, nginxFresh, nginxKept);
        std::printf(
            "ratio with a new connection per request: %.2f (target >= 0.70); keep-alive: %.2f\n",
            fresh / nginxFresh, kept / nginxKept);
    } else {
        std::printf("nginx not installed (apt-get install -y nginx-light) : no comparison\n");
    }
    std::filesystem::remove_all(data.path);
    return 0;
}
