// The attacks of the service's isolation targets, each against a fresh service in a process
// of its own, with the figures to compare against the targets:
//   1. 200 clients flood logins with unknown shop IDs: lookups from another client, p50 and
//      p99 (target p50 <= 20 ms, p99 <= 100 ms);
//   2. an owner loads the stocktake differences in a loop: lookups p99 (target <= 50 ms);
//   3. 1,100 connections from 127.0.0.1 send a head and trickle their bodies: a client from
//      127.0.0.2 gets every lookup answered (target: all);
//   4. a catalogue import through the page, as large as an upload may be (8 MiB): goods adds
//      meanwhile, failures and p99 (target 0 failed, p99 <= 200 ms).
// Every lookup and add is a new TLS connection, as the tool makes them.
//   attack_bench [seconds per attack]
#include "data_dir.h"
#include "password.h"
#include "shop_server.h"
#include "sqlite_store.h"
#include "tls_client.h"

#include <signal.h>
#include <sys/resource.h>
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
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// The body of every timed lookup: the one barcode that the catalogue fills below put in.
constexpr const char* kLookup = R"({"barcode":"6900000000001"})";

// Request times in milliseconds for one run, and how many replies did not begin with the expected
// text.
struct Figures {
    std::vector<double> ms;
    int failed = 0;
    // Sorts in place and takes index p% of the count, capped at the last. With 200 times, p99 is
    // index 198; with no times it gives 0.
    double percentile(double p) {
        if (ms.empty())
            return 0;
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, size_t(p / 100 * double(ms.size())))];
    }
};

// A service over a fresh data folder with shop 100001, in a child process, for as long as
// the object lives.
class Service {
public:
    // The store is closed at the end of its block, before the fork, so the child opens the
    // database on its own.
    explicit Service(const std::function<void(Store&)>& fill = {}) {
        data_.path = std::filesystem::temp_directory_path() /
                     ("pelmora-attack-" + std::to_string(::getpid()));
        // Each Service in one run uses the same path, named by this process's id, so anything left
        // there is removed first.
        std::filesystem::remove_all(data_.path);
        data_.create();
        data_.ensureCertificate();
        {
            SqliteStore store(data_.databasePath());
            store.addShop("100001", hashPassword("secret"));
            if (fill)
                fill(store);
        }
        // Binding port 0 on loopback lets the system pick a free port, which is read back and
        // released for the child to bind.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::close(probe);
        // The child serves until it is killed. _exit skips the destructors and exit handlers of
        // the parent's state copied into the child.
        pid_ = ::fork();
        if (pid_ == 0) {
            ShopServer server(sqliteUrl(data_.databasePath()), data_.certificatePath(),
                              data_.keyPath());
            server.bind("127.0.0.1", port_);
            server.run();
            ::_exit(0);
        }
        context_ = std::make_unique<TlsClientContext>(data_.certificatePath());
        // Polls up to 100 times, 50 ms apart (about 5 s), until a request to / gets a non-zero
        // status.
        for (int i = 0; i < 100 && postOnce(*context_, port_, "/", "").status == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // SIGKILL ends the service at once, and waitpid reaps the child before its data folder is
    // removed.
    ~Service() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        std::filesystem::remove_all(data_.path);
    }
    const TlsClientContext& context() const { return *context_; }
    int port() const { return port_; }

private:
    DataDir data_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::unique_ptr<TlsClientContext> context_;
};

// Sends requests one after another until `stop`, each on a new connection, timing each.
Figures timeRequests(const Service& service, const std::atomic<bool>& stop,
                     const std::function<std::string(long)>& body, const char* path,
                     const char* expected, const char* from = "127.0.0.1") {
    Figures figures;
    // Runs until another thread sets stop. Each pass opens a new connection bound to the address
    // from, then sends and reads on it.
    for (long i = 0; !stop; ++i) {
        const auto start = Clock::now();
        std::string reply;
        try {
            TlsConnection connection(service.context(), service.port(), std::chrono::seconds(10),
                                     from);
            connection.send(postRequest(path, body(i), false));
            reply = connection.readReply().value_or(HttpReply{}).body;
        } catch (const std::runtime_error&) {
        }
        figures.ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // rfind(expected, 0) is a prefix test: only a body that begins with expected counts as a
        // success.
        figures.failed += reply.rfind(expected, 0) != 0;
    }
    return figures;
}

// A timer thread sets stop after the given seconds, and the request in flight still completes
// before the loop sees it.
Figures lookupsDuring(const Service& service, int seconds, const char* from = "127.0.0.1") {
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        stop = true;
    });
    Figures figures = timeRequests(
        service, stop, [](long) { return std::string(kLookup); }, "/sh/code/search",
        R"({"success":true)", from);
    timer.join();
    return figures;
}

// Runs `attack` on `threads` threads until the lookups are done. The attackers' threads run
// at `attackerNiceness`: a positive one stands for attackers on machines of their own, whose
// CPU the shop's box does not share.
Figures underAttack(const Service& service, int seconds, int threads,
                    const std::function<void(int, const std::atomic<bool>&)>& attack,
                    const char* from = "127.0.0.1", int attackerNiceness = 0) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> attackers;
    for (int t = 0; t < threads; ++t)
        attackers.emplace_back([&, t] {
            ::setpriority(PRIO_PROCESS, ::gettid(), attackerNiceness);
            attack(t, stop);
        });
    // One second of load comes first, so the lookups are timed against a flood already running.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Figures figures = lookupsDuring(service, seconds, from);
    // Stop is set only once the lookups end. The load threads then finish their current request
    // and are joined.
    stop = true;
    for (auto& attacker : attackers)
        attacker.join();
    return figures;
}

// figures is taken by value because percentile sorts it.
void report(const char* attack, Figures figures, const char* target) {
    std::printf("%-44s lookups %5zu, failed %4d, p50 %8.1f ms, p99 %8.1f ms   (%s)\n", attack,
                figures.ms.size(), figures.failed, figures.percentile(50), figures.percentile(99),
                target);
}

// The owner's session cookie (name and token), after a sign-in as shop 100001.
std::string ownerCookie(const Service& service) {
    TlsConnection connection(service.context(), service.port());
    const std::string form = "shopid=100001&password=secret";
    connection.send("POST /admin/login HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(form.size()) + "\r\n\r\n" + form);
    // Keeps the first 78 characters of Set-Cookie, taken as the name=token pair, and drops the
    // rest. An empty reply gives an empty cookie.
    return connection.readReply().value_or(HttpReply{}).header("Set-Cookie").substr(0, 78);
}

// The flood's 200 clients run in this process, on the service's 2 cores: once at the
// lookups' priority, where their own TLS handshakes take most of the CPU, and once niced,
// as they would be on other machines of the shop's network.
void loginFlood(int seconds) {
    // The one catalogue entry that the lookups ask for.
    Service service([](Store& store) { store.putCatalogEntry({"6900000000001", "水", "", "1"}); });
    const auto flood = [&](int t, const std::atomic<bool>& stop) {
        // Every login names a new shop ID, flood-t-i, so each one is unknown and no two repeat.
        for (long i = 0; !stop; ++i)
            postOnce(service.context(), service.port(), "/app/shop/login",
                     R"({"shopid":"flood-)" + std::to_string(t) + "-" + std::to_string(i) +
                         R"(","password":"x"})");
    };
    report("1. 200 clients flooding unknown-ID logins", underAttack(service, seconds, 200, flood),
           "p50 <= 20 ms, p99 <= 100 ms");
    report("1. the same, the flood's clients at nice 19",
           underAttack(service, seconds, 200, flood, "127.0.0.1", 19),
           "p50 <= 20 ms, p99 <= 100 ms");
}

void stocktakeLoop(int seconds) {
    Service service([](Store& store) {
        store.putCatalogEntry({"6900000000001", "水", "", "1"});
        store.inBatch([&] {
            // 100,000 journal rows over 5,000 barcodes, all in one batch: two of every three are
            // goods saves and every third is a count.
            for (int i = 0; i < 100000; ++i) {
                const std::string barcode = "69" + std::to_string(10000000 + i % 5000);
                if (i % 3)
                    store.saveGoods("100001", {barcode, "n", "", "1", "1", "5", ""});
                else
                    store.appendCounts("100001", {{barcode, std::to_string(i % 50), {}}});
            }
        });
    });
    const std::string cookie = ownerCookie(service);
    std::atomic<long> pages{0};
    // Two threads load the stocktake page with the owner's cookie, each time on a new connection,
    // counting the replies with status 200.
    const Figures figures = underAttack(service, seconds, 2, [&](int, const auto& stop) {
        while (!stop) {
            TlsConnection connection(service.context(), service.port(), std::chrono::seconds(60));
            connection.send("GET /admin/stocktake HTTP/1.1\r\nHost: localhost\r\nConnection: "
                            "close\r\nCookie: " +
                            cookie + "\r\n\r\n");
            pages += connection.readReply().value_or(HttpReply{}).status == 200;
        }
    });
    report("2. owner loading stocktake differences", figures, "p99 <= 50 ms");
    std::printf("%44s (%ld stocktake pages of 5,000 barcodes served meanwhile)\n", "",
                pages.load());
}

void tricklingBodies(int seconds) {
    Service service([](Store& store) { store.putCatalogEntry({"6900000000001", "水", "", "1"}); });
    std::vector<std::unique_ptr<TlsConnection>> trickling;
    // Each connection sends a head that promises 60,000 bytes, then sends only one. One that fails
    // to connect is skipped, so fewer than 1,100 may stay open.
    for (int i = 0; i < 1100; ++i) {
        try {
            trickling.push_back(std::make_unique<TlsConnection>(service.context(), service.port()));
            trickling.back()->send("POST /app/goods/add HTTP/1.1\r\nHost: localhost\r\n"
                                   "Content-Length: 60000\r\n\r\n{");
        } catch (const std::runtime_error&) {
        }
    }
    const Figures figures = underAttack(
        service, seconds, 1,
        [&](int, const auto& stop) {
            while (!stop) {
                // One byte per connection every 500 ms keeps each body arriving but never
                // complete.
                for (auto& connection : trickling)
                    connection->send(" ");
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        },
        "127.0.0.2");
    report("3. 1,100 trickling bodies from 127.0.0.1", figures, "every lookup answered");
}

void pageImport(int seconds) {
    Service service;
    const std::string cookie = ownerCookie(service);
    TlsConnection page(service.context(), service.port());
    page.send("GET /admin/catalog HTTP/1.1\r\nHost: localhost\r\nCookie: " + cookie + "\r\n\r\n");
    std::smatch csrf;
    const std::string catalogPage = page.readReply().value_or(HttpReply{}).body;
    // The catalogue page's csrf token is copied into the upload form ahead of the file.
    std::regex_search(catalogPage, csrf, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\""));
    std::string file;
    long lines = 0;
    const std::string head = "--B\r\nContent-Disposition: form-data; name=\"csrf\"\r\n\r\n" +
                             csrf[1].str() +
                             "\r\n--B\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n";
    const std::string tail = "\r\n--B--\r\n";
    // Adds numbered CSV lines while the whole multipart body stays within Connection::kMaxUpload,
    // so the upload is as large as the limit allows.
    while (true) {
        const std::string line = std::to_string(lines) + ",n,,1\n";
        if (head.size() + file.size() + line.size() + tail.size() > Connection::kMaxUpload)
            break;
        file += line;
        ++lines;
    }
    const std::string body = head + file + tail;
    std::atomic<bool> stop{false};
    double importSeconds = 0;
    // The import gets 600 s to finish, and its end sets stop, which ends the adds.
    std::thread importer([&] {
        const auto start = Clock::now();
        TlsConnection connection(service.context(), service.port(), std::chrono::seconds(600));
        connection.send(
            "POST /admin/catalog/import HTTP/1.1\r\nHost: localhost\r\nCookie: " + cookie +
            "\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body);
        const HttpReply reply = connection.readReply().value_or(HttpReply{});
        importSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (reply.body.find("已导入") == std::string::npos)
            std::printf("the import failed: %d\n", reply.status);
        stop = true;
    });
    std::thread timer([&] {
        // After ten times the seconds, this stops the adds even if the import has not finished by
        // then.
        std::this_thread::sleep_for(std::chrono::seconds(seconds * 10));
        stop = true;
    });
    // Goods adds with a new barcode each (add-0, add-1 and on), timed while the import runs. A
    // reply counts as a success when it begins with the expected text.
    Figures figures = timeRequests(
        service, stop,
        [](long i) {
            return R"({"shopid":"100001","barcode":"add-)" + std::to_string(i) +
                   R"(","amount":"1"})";
        },
        "/app/goods/add", R"({"success":true})");
    importer.join();
    timer.join();
    std::printf("%-44s adds    %5zu, failed %4d, p50 %8.1f ms, p99 %8.1f ms   (%s)\n",
                ("4. page import of " + std::to_string(lines) + " lines").c_str(),
                figures.ms.size(), figures.failed, figures.percentile(50), figures.percentile(99),
                "0 failed, p99 <= 200 ms");
    std::printf("%44s (the import took %.1f s)\n", "", importSeconds);
}

} // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Raises the open-file limit to at least 4096 where the hard limit allows, to make room for
    // the 1,100 trickling connections and the flood's clients.
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
    ::setrlimit(RLIMIT_NOFILE, &files);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("load average at the start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    // The four runs follow one another, each with a fresh service of its own.
    loginFlood(seconds);
    stocktakeLoop(seconds);
    tricklingBodies(seconds);
    pageImport(seconds);
    ::getloadavg(load, 3);
    std::printf("load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}
