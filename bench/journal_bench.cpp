// The companion service's import, export and lookup as the catalogue and the journal grow:
// each run of pelmora-shop-service is the real executable, its peak memory taken by
// /usr/bin/time, at 1,000 rows and at ROWS (default 1,000,000).
//   journal_bench [rows]
#include "data_dir.h"
#include "password.h"
#include "sqlite_store.h"
#include "tls_client.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock seconds for one service run, and its peak resident set converted from /usr/bin/time's
// kilobytes.
struct Measured {
    double seconds = 0;
    double peakMegabytes = 0;
};

// Barcodes in a scattered order, as a real catalogue's are, none repeated.
std::string barcode(long index, long rows) {
    // The multiplier 7919 shares no factor with 1,000 or 1,000,000, so indexes 0 to rows - 1 map
    // to distinct values. For rows = 1000, index 0 gives 17 and index 1 gives 7936 % 1000 = 936,
    // printed as 6900000000017 and 6900000000936.
    char text[32];
    std::snprintf(text, sizeof text, "69%011ld", (index * 7919 + 17) % rows);
    return text;
}

pid_t spawn(const std::vector<std::string>& arguments, int outFd, int errFd) {
    // In the child, stdout and stderr are redirected before execv. execv does not search PATH, so
    // the first argument must be a full path. If exec fails, _exit(127) leaves without running the
    // parent's exit handlers or flushing its buffers.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// Runs the service with ARGUMENTS, standard output thrown away, under /usr/bin/time: a child
// forked from this process would count this process's memory as its own.
Measured runMeasured(const DataDir& data, const std::vector<std::string>& arguments) {
    const std::string report = data.path + "/time.txt";
    // %M is the peak resident set in kilobytes. -o sends it to the report file, so it never mixes
    // with the service's own stderr.
    std::vector<std::string> command{"/usr/bin/time",        "-f", "%M", "-o", report,
                                     SHOP_SERVICE_EXECUTABLE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.insert(command.end(), {"--data", data.path});
    const int null = ::open("/dev/null", O_WRONLY);
    // The clock starts before the fork, so the seconds include process start-up and /usr/bin/time
    // itself.
    const auto start = Clock::now();
    const pid_t child = spawn(command, null, STDERR_FILENO);
    int status = 0;
    ::waitpid(child, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(null);
    // A failed run is reported but its measurements are still returned.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "journal_bench: %s failed\n", arguments[0].c_str());
    long kilobytes = 0;
    // If the report cannot be read, kilobytes stays 0 and the peak reads as 0 MB.
    std::ifstream(report) >> kilobytes;
    return {seconds, kilobytes / 1024.0};
}

void writeCatalog(const std::string& path, long rows) {
    // The name field is quoted because it holds a comma. The price is (i % 1000) / 10; for
    // example, row 1234 gets 23.4.
    std::ofstream file(path);
    file << "barcode,name,guige,price\n";
    for (long i = 0; i < rows; ++i)
        file << barcode(i, rows) << ",\"商品 " << i << ", 大包装\",500ml," << (i % 1000) / 10.0
             << "\n";
}

void appendCounts(const DataDir& data, long rows) {
    // Counts go straight into the database, not through the service, in batches of 10,000 plus the
    // remainder. With 1,000 rows the only batch is written at i = 999.
    SqliteStore store(data.databasePath());
    std::vector<Store::Count> batch;
    for (long i = 0; i < rows; ++i) {
        batch.push_back({barcode(i, rows), std::to_string(i % 50), {}});
        if (batch.size() == 10000 || i + 1 == rows) {
            store.appendCounts("100001", batch);
            batch.clear();
        }
    }
}

// Lookup round trips over one kept-alive connection, in milliseconds, sorted.
std::vector<double> lookupMilliseconds(const DataDir& data, long rows, int samples) {
    int fromService[2];
    // The service's stderr carries the line that names its port. Closing the write end here lets
    // read return 0 if the service exits before printing that line.
    if (::pipe(fromService) != 0)
        return {};
    const pid_t service =
        spawn({SHOP_SERVICE_EXECUTABLE, "serve", "--listen", "127.0.0.1:0", "--data", data.path},
              STDOUT_FILENO, fromService[1]);
    ::close(fromService[1]);
    // "pelmora-shop-service: serving https://127.0.0.1:PORT (certificate ...)"
    std::string line;
    // Reads byte by byte until " (" appears, so nothing past the port line is consumed.
    for (char c; line.find(" (") == std::string::npos && ::read(fromService[0], &c, 1) == 1;)
        line += c;
    const auto colon = line.rfind(':', line.find(" ("));
    const int port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);

    const TlsClientContext tls(data.certificatePath());
    TlsConnection connection(tls, port);
    // A fixed seed gives the same sequence of lookups at both sizes.
    std::mt19937 random(7);
    std::vector<double> milliseconds;
    // The first 100 lookups warm the connection and the service and are not recorded, so 5,000
    // samples remain.
    for (int i = -100; i < samples; ++i) {
        // The index goes through barcode(), so every looked-up barcode exists in the catalogue.
        const std::string body = R"({"barcode":")" + barcode(long(random() % rows), rows) + R"("})";
        const auto start = Clock::now();
        connection.send(postRequest("/sh/code/search", body));
        const auto reply = connection.readReply();
        const double elapsed =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // A missing or unsuccessful reply is reported but still timed.
        if (!reply || reply->body.find("true") == std::string::npos)
            std::fprintf(stderr, "journal_bench: lookup missed\n");
        if (i >= 0)
            milliseconds.push_back(elapsed);
    }
    ::kill(service, SIGTERM);
    ::waitpid(service, nullptr, 0);
    ::close(fromService[0]);
    // Sorted, so the caller reads percentiles by index.
    std::sort(milliseconds.begin(), milliseconds.end());
    return milliseconds;
}

struct Sizes {
    Measured import, exported;
    double lookupP50 = 0, lookupP99 = 0;
};

Sizes measure(long rows) {
    // The directory is named by this process's pid, and each measure removes it at its end, so the
    // two sizes reuse the name in turn.
    const DataDir data{
        (std::filesystem::temp_directory_path() / ("journal-bench-" + std::to_string(::getpid())))
            .string()};
    data.create();
    data.ensureCertificate();
    // The shop must exist before the export that names it.
    SqliteStore(data.databasePath()).addShop("100001", hashPassword("bench"));
    const std::string catalog = data.path + "/catalog.csv";
    writeCatalog(catalog, rows);
    Sizes sizes;
    // Import runs on an empty journal. The counts are appended afterwards, so the export reads
    // both the catalogue and the journal.
    sizes.import = runMeasured(data, {"import-catalog", catalog});
    appendCounts(data, rows);
    sizes.exported = runMeasured(data, {"export", "--shop", "100001", "stocktake"});
    const auto lookups = lookupMilliseconds(data, rows, 5000);
    // With 5,000 samples, p50 is index 2,500 and p99 is index 4,950.
    sizes.lookupP50 = lookups[lookups.size() / 2];
    sizes.lookupP99 = lookups[lookups.size() * 99 / 100];
    std::filesystem::remove_all(data.path);
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    ::signal(SIGPIPE, SIG_IGN);
    // The 1,000-row run is the baseline the export and lookup targets are measured against.
    const Sizes small = measure(1000);
    const Sizes large = measure(rows);
    std::printf("rows        import s  import MB  export s  export MB  lookup p50 ms  p99 ms\n");
    for (const auto& [count, sizes] : {std::pair{1000L, small}, std::pair{rows, large}})
        std::printf("%-10ld  %8.2f  %9.1f  %8.2f  %9.1f  %13.3f  %6.3f\n", count,
                    sizes.import.seconds, sizes.import.peakMegabytes, sizes.exported.seconds,
                    sizes.exported.peakMegabytes, sizes.lookupP50, sizes.lookupP99);
    // The export figure is the large run's peak minus the small run's, printed with its sign.
    std::printf("targets at 1,000,000 rows: import <= 6 s and <= 30 MB; export within 10 MB of "
                "1,000 rows (here %+.1f MB); lookup p50 as at 1,000 rows\n",
                large.exported.peakMegabytes - small.exported.peakMegabytes);
    return 0;
}
