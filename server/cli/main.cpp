// pelmora-shop-service: the companion shop service and its maintenance commands.
#include "catalog_import.h"
#include "data_dir.h"
#include "event_log.h"
#include "password.h"
#include "records_export.h"
#include "shop_server.h"
#include "store.h"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

const char* const kUsage = R"(usage: pelmora-shop-service COMMAND [options]

commands:
  serve [--listen HOST:PORT]       serve HTTPS (default 127.0.0.1:8443)
  add-shop ID                      add a shop or set its password (read from standard input)
  import-catalog FILE.csv          import barcode,name,guige,price lines (all or nothing)
  export --shop ID [goods|stocktake]   write a shop's records as CSV to standard output

every command takes --data DIR (default: )";

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    bool help = false;
};

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            arguments.help = true;
        } else if (word == "--data" || word == "--listen" || word == "--shop") {
            if (i + 1 >= argc) {
                std::cerr << "pelmora-shop-service: " << word << " needs a value\n";
                return std::nullopt;
            }
            arguments.options[word] = argv[++i];
        } else if (word.rfind("--", 0) == 0) {
            std::cerr << "pelmora-shop-service: unknown option " << word << "\n";
            return std::nullopt;
        } else {
            arguments.positional.push_back(word);
        }
    }
    return arguments;
}

std::string readPassword() {
    std::string password;
    if (!::isatty(STDIN_FILENO)) {
        std::getline(std::cin, password);
        return password;
    }
    std::cerr << "password: ";
    termios saved{};
    ::tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    std::getline(std::cin, password);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
    return password;
}

// A database that fails SQLite's quick check is not served: every write could make it worse.
bool databaseIsSound(const DataDir& data) {
    std::string findings;
    try {
        findings = Store(data.databasePath()).quickCheck();
    } catch (const std::runtime_error& error) { // too broken to open
        findings = error.what();
    }
    if (findings == "ok")
        return true;
    std::cerr << "pelmora-shop-service: " << data.databasePath()
              << " fails its integrity check, not serving it: " << findings << "\n";
    return false;
}

int serve(const DataDir& data, const std::string& listen) {
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos) {
        std::cerr << "pelmora-shop-service: --listen needs HOST:PORT\n";
        return 2;
    }
    data.ensureCertificate();
    if (!databaseIsSound(data))
        return 1;
    // SIGINT and SIGTERM are taken by one waiting thread, which stops the server; every other
    // thread inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ShopServer server(data);
    const int port = server.bind(listen.substr(0, colon), std::atoi(listen.c_str() + colon + 1));
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    stopper.detach(); // it only ever stops the server, which run() waits for
    logEvent("serving https://" + listen.substr(0, colon) + ":" + std::to_string(port) +
             " (certificate " + data.certificatePath() + ")");
    server.run();
    return 0;
}

int addShop(const DataDir& data, const std::string& shopId) {
    if (shopId.empty() || shopId.size() > 6) {
        std::cerr << "pelmora-shop-service: a shop ID has 1 to 6 characters\n";
        return 2;
    }
    const std::string password = readPassword();
    if (password.empty()) {
        std::cerr << "pelmora-shop-service: empty password\n";
        return 2;
    }
    Store(data.databasePath()).addShop(shopId, hashPassword(password));
    std::cerr << "pelmora-shop-service: shop " << shopId << " saved\n";
    return 0;
}

int importCatalog(const DataDir& data, const std::string& file) {
    std::ifstream input(file);
    if (!input) {
        std::cerr << "pelmora-shop-service: cannot read " << file << "\n";
        return 1;
    }
    try {
        const auto entries = readCatalog(input);
        Store(data.databasePath()).importCatalog(entries);
        std::cerr << "pelmora-shop-service: imported " << entries.size() << " catalogue lines\n";
        return 0;
    } catch (const std::runtime_error& error) {
        std::cerr << "pelmora-shop-service: " << file << ": " << error.what()
                  << "; nothing imported\n";
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    const auto arguments = parse(argc, argv);
    if (!arguments)
        return 2;
    if (arguments->help || arguments->positional.empty()) {
        std::cout << kUsage << DataDir::defaultPath() << ")\n";
        return arguments->help ? 0 : 2;
    }
    const auto option = [&](const std::string& name, const std::string& fallback) {
        const auto found = arguments->options.find(name);
        return found == arguments->options.end() ? fallback : found->second;
    };
    const std::string& command = arguments->positional.front();
    const std::vector<std::string> rest(arguments->positional.begin() + 1,
                                        arguments->positional.end());
    const DataDir data{option("--data", DataDir::defaultPath())};
    try {
        data.create();
        if (command == "serve" && rest.empty())
            return serve(data, option("--listen", "127.0.0.1:8443"));
        if (command == "add-shop" && rest.size() == 1)
            return addShop(data, rest[0]);
        if (command == "import-catalog" && rest.size() == 1)
            return importCatalog(data, rest[0]);
        if (command == "export" && arguments->options.count("--shop") && rest.size() <= 1 &&
            (rest.empty() || rest[0] == "goods" || rest[0] == "stocktake")) {
            Store store(data.databasePath());
            exportRecords(store, option("--shop", ""), rest.empty() ? "goods" : rest[0], std::cout);
            return 0;
        }
    } catch (const std::exception& error) {
        std::cerr << "pelmora-shop-service: " << error.what() << "\n";
        return 1;
    }
    std::cerr << kUsage << DataDir::defaultPath() << ")\n";
    return 2;
}
