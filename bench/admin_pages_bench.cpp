// The owner's pages with a full journal: 100,000 rows (stock-ins and counts of 5,000
// barcodes over ten days, 10,000 of them today) and a catalogue of 100,000 entries. Each page is
// fetched over one kept-alive TLS connection to a service in this process; the times are from
// sending the request to the last byte of the reply.
//   [ADMIN_BENCH_POSTGRES=URL] admin_pages_bench [samples] [keep]
// (on PostgreSQL a database that a run filled before is used as it is)
// (keep: leave the data folder for a closer look)
#include "catalog_import.h"
#include "data_dir.h"
#include "password.h"
#include "shop_server.h"
#include "store.h"
#include "tls_client.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kJournalRows = 100000;
constexpr long kDays = 10;
constexpr long kBarcodes = 5000;
constexpr long kCatalogEntries = 100000;

std::string barcode(long index) {
    char text[32];
    std::snprintf(text, sizeof text, "69%011ld", index);
    return text;
}

void fill(const std::string& databaseUrl) {
    const auto opened = openStore(databaseUrl);
    Store& store = *opened;
    store.addShop("100001", hashPassword("secret"));
    std::ostringstream catalog;
    for (long i = 0; i < kCatalogEntries; ++i)
        catalog << barcode(i) << ",商品 " << i << ",500ml," << (i % 1000) / 10.0 << "\n";
    std::istringstream lines(catalog.str());
    importCatalog(store, lines);
    // Ten days of 10,000 rows each, the last of them today, numbered in the order received.
    std::tm day{};
    const std::time_t now = std::time(nullptr);
    ::localtime_r(&now, &day);
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    const std::time_t midnight = std::mktime(&day);
    store.inBatch([&] {
        for (long i = 0; i < kJournalRows; ++i) {
            const long daysAgo = kDays - 1 - i / (kJournalRows / kDays);
            const std::time_t at = midnight - daysAgo * 86400 + (i % (kJournalRows / kDays)) * 2;
            std::tm utc{};
            ::gmtime_r(&at, &utc);
            char received[32];
            std::strftime(received, sizeof received, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
            Store::Record record;
            record.number = i + 1;
            record.receivedAt = received;
            // Not a multiple of 5, so every barcode gets stock-ins and counts.
            record.goods = {barcode(i % (kBarcodes - 1)),
                            "商品 " + std::to_string(i),
                            "",
                            "3.5",
                            "",
                            std::to_string(i % 40),
                            "1个"};
            store.restoreRecord("100001",
                                i % 5 < 3 ? Store::RecordKind::StockIn : Store::RecordKind::Count,
                                record);
        }
    });
}

std::string request(const std::string& method, const std::string& target, const std::string& cookie,
                    const std::string& body = {}) {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: localhost\r\n";
    if (!cookie.empty())
        text += "Cookie: pelmora_admin=" + cookie + "\r\n";
    if (method == "POST")
        text += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

} // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::atoi(argv[1]) : 30;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const DataDir data{
        (std::filesystem::temp_directory_path() / ("admin-bench-" + std::to_string(::getpid())))
            .string()};
    data.create();
    data.ensureCertificate();
    // With ADMIN_BENCH_POSTGRES=URL (an empty database, or one this bench filled before), the
    // same on PostgreSQL.
    const char* postgres = std::getenv("ADMIN_BENCH_POSTGRES");
    const std::string database = postgres ? postgres : sqliteUrl(data.databasePath());
    std::printf("database: %s\n", postgres ? "PostgreSQL" : "SQLite");
    if (openStore(database)->totals().records == kJournalRows) {
        std::printf("the database holds this bench's journal already\n");
    } else {
        std::printf("filling %ld journal rows and %ld catalogue entries...\n", kJournalRows,
                    kCatalogEntries);
        fill(database);
    }
    // As the README advises after a bulk load: PostgreSQL plans with statistics from here on,
    // and the rows the load replaced are cleared away.
    if (postgres && std::system(("psql -qc 'VACUUM (ANALYZE)' '" + database + "'").c_str()) != 0)
        std::fprintf(stderr, "admin_pages_bench: VACUUM failed; plans are without statistics\n");

    ShopServer server(database, data.certificatePath(), data.keyPath());
    const int port = server.bind("127.0.0.1", 0);
    std::thread serving([&] { server.run(); });

    const TlsClientContext tls(data.certificatePath());
    TlsConnection connection(tls, port);
    connection.send(request("POST", "/admin/login", {}, "shopid=100001&password=secret"));
    const auto signedIn = connection.readReply();
    std::smatch token;
    const std::string setCookie = signedIn ? signedIn->header("Set-Cookie") : std::string();
    if (!std::regex_search(setCookie, token, std::regex("pelmora_admin=([0-9a-f]+)"))) {
        std::fprintf(stderr, "admin_pages_bench: could not sign in\n");
        return 1;
    }
    const std::string cookie = token[1];

    const char* const pages[] = {
        "/admin/records",
        "/admin/records?page=1000",
        "/admin/records?q=%E5%95%86%E5%93%81+4242",
        "/admin/records/50000/void",
        "/admin/stocktake",
        "/admin/stocktake?sort=barcode&page=30",
        "/admin/catalog",
        "/admin/catalog?q=99999",
        "/admin/catalog?page=900",
    };
    std::printf("%-44s %9s %9s %9s   target < 50 ms\n", "page", "p50 ms", "p95 ms", "max ms");
    for (const char* page : pages) {
        std::vector<double> times;
        int status = 0;
        for (int i = -3; i < samples; ++i) {
            const auto start = Clock::now();
            connection.send(request("GET", page, cookie));
            const auto reply = connection.readReply();
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            status = reply ? reply->status : 0;
            if (i >= 0)
                times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        std::printf("%-44s %9.2f %9.2f %9.2f   %s\n", page, times[times.size() / 2],
                    times[times.size() * 95 / 100], times.back(),
                    status == 200 ? "" : "(not answered 200)");
    }
    server.stop();
    serving.join();
    if (argc > 2 && std::string(argv[2]) == "keep")
        std::printf("data kept in %s\n", data.path.c_str());
    else
        std::filesystem::remove_all(data.path);
}
