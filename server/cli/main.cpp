// pelmora-shop-service: the companion shop service and its maintenance commands.
#include "arguments.h"
#include "backup_commands.h"
#include "certificate_commands.h"
#include "data_dir.h"
#include "database_option.h"
#include "event_log.h"
#include "password.h"
#include "record_commands.h"
#include "shop_server.h"
#include "store.h"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <thread>

namespace {

// The text ends inside "(default: " on purpose: main prints DataDir::defaultPath() and the closing
// ")" after it, so the usage shows this machine's real folder.
const char* const kUsage = R"(usage: pelmora-shop-service COMMAND [options]

commands:
  serve [--listen "HOST:PORT ..."] [--name HOST]... | [--cert FILE --key FILE]
                                   serve HTTPS (default 127.0.0.1:8443; certificate and key
                                   default to the data folder's, made under its own CA when
                                   missing or when they lack a --name)
  renew-certificate [--name HOST]...
                                   issue a new certificate under the same CA for localhost,
                                   127.0.0.1, ::1, this host's name and every --name
  till-file --url https://HOST:PORT
                                   write the tills' settings (address and CA) to standard output
  backup --to FILE                 copy the SQLite database into FILE, also while serve runs
  restore --from FILE              put a backup back in place (serve must be stopped)
  add-shop ID                      add a shop or set its password (read from standard input)
  import-catalog FILE.csv          import barcode,name,guige,price lines (all or nothing)
  export --shop ID [goods|stocktake] [--since DATE] [--until DATE] [--with-void] [--no-bom]
                                   write a shop's stock-ins or counts as CSV to standard output
                                   (DATE is YYYY-MM-DD, local time; --until includes the day)
  void --shop ID --record N [--reason TEXT]   mark a record void (nothing is deleted)
  list-shops                       the shops, one ID a line
  catalog [--search TEXT]          the catalogue as CSV, or its lines with TEXT in barcode or name
  copy-store --from URL --to URL   copy shops, catalogue and journal into an empty database
                                   (for example sqlite:DIR/shop.db to postgresql://...)

every command takes --database URL: sqlite:PATH or postgresql://... (default: the SQLite
file in the data folder), and --data DIR (default: )";

// When standard input is not a terminal, one line is read as it stands, so a pipe or file can
// supply the password. On a terminal, echo is turned off only around the read, and the saved
// settings are put back afterwards.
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
    // Only ECHO is cleared; line editing stays on, so getline still receives one whole line ended
    // by Enter.
    silent.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    std::getline(std::cin, password);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The Enter the user typed was not echoed, so the newline is written here to keep the next
    // message off the prompt's line.
    std::cerr << "\n";
    return password;
}

// A database that fails its quick check is not served: every write could make it worse.
bool databaseIsSound(const std::string& url) {
    std::string findings;
    try {
        // Only the exact text "ok" counts as sound; any other findings, or an error thrown while
        // opening, stop serve with status 1.
        findings = openStore(url)->quickCheck();
    } catch (const std::runtime_error& error) { // too broken to open
        // The error's text becomes the findings, so the message below reports why the store would
        // not open.
        findings = error.what();
    }
    if (findings == "ok")
        return true;
    std::cerr << "pelmora-shop-service: " << databaseName(url)
              << " fails its integrity check, not serving it: " << findings << "\n";
    return false;
}

int serve(const DataDir& data, const Arguments& arguments) {
    const std::vector<ListenAddress> listens =
        parseListenList(arguments.option("--listen", "127.0.0.1:8443"));
    // Comparing the two booleans rejects either option given without the other.
    if (arguments.given("--cert") != arguments.given("--key"))
        throw UsageError("--cert and --key go together");
    if (arguments.given("--cert") && arguments.given("--name"))
        throw UsageError("--name is for the data folder's certificate, not with --cert");
    // Only the data folder's certificate is checked or renewed; files named by --cert and --key
    // are used as they are.
    if (!arguments.given("--cert"))
        data.ensureCertificate(arguments.all("--name"));
    const std::string certificate = arguments.option("--cert", data.certificatePath());
    const std::string url = databaseUrl(data, arguments);
    // The check comes before the lock and the binds, so a damaged database fails before any port
    // is opened.
    if (!databaseIsSound(url))
        return 1;
    holdServeLock(data);
    // SIGINT and SIGTERM are taken by one waiting thread, which stops the server; every other
    // thread inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask must be set before the server and the stopper thread exist, because a thread takes
    // its mask when it is created. A thread started earlier could receive SIGINT or SIGTERM with
    // the default action and end the process without stopping the server.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // The data folder's CA goes with the data folder's certificate only.
    ShopServer server(url, certificate, arguments.option("--key", data.keyPath()),
                      arguments.given("--cert") ? std::string() : data.authorityPem());
    std::string addresses;
    for (const ListenAddress& listen : listens) {
        // The message uses the port that bind returns, not the one from --listen.
        const int port = server.bind(listen.host, listen.port);
        const bool ipv6 = listen.host.find(':') != std::string::npos;
        addresses += (addresses.empty() ? "https://" : ", https://") +
                     (ipv6 ? "[" + listen.host + "]" : listen.host) + ":" + std::to_string(port);
    }
    // The lambda captures server and stopSignals by reference. Both live on serve's stack until
    // run returns. sigwait takes whichever of the two blocked signals arrives first.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    stopper.detach(); // it only ever stops the server, which run() waits for
    logEvent("serving " + addresses + " (certificate " + certificate + ", database " +
             databaseName(url) + ")");
    watchCertificate(data, certificate);
    server.run();
    return 0;
}

int addShop(const DataDir& data, const Arguments& arguments) {
    // commandFor already checked that add-shop has exactly one word, so words[1] exists. The
    // length limit counts bytes, not characters.
    const std::string& shopId = arguments.words[1];
    if (shopId.empty() || shopId.size() > 6)
        throw UsageError("a shop ID has 1 to 6 characters");
    // The ID is checked before the prompt, so a bad ID fails without asking for a password. The
    // store is opened only after a non-empty password is read.
    const std::string password = readPassword();
    if (password.empty())
        throw UsageError("empty password");
    openStore(databaseUrl(data, arguments))->addShop(shopId, hashPassword(password));
    std::cerr << "pelmora-shop-service: shop " << shopId << " saved\n";
    return 0;
}

// Makes creates the data folder first. Reads refuses a SQLite file that is missing. None skips
// both checks; it is used by commands that need no database or that take their own URLs.
enum class DataUse { Makes, Reads, None };

struct Command {
    const char* name;
    // For example, export allows 0 to 1 words: "export stocktake x" fails with "does not take x",
    // which is words[maxWords + 1], that is words[2].
    size_t minWords, maxWords; // after the command's own name
    const char* words;         // what they are, for the message when they are missing
    // options lists the option names the command accepts besides --data and --database; required
    // lists those that must be present.
    std::set<std::string> options, required;
    int (*run)(const DataDir&, const Arguments&);
    // Only commands that put data in make the folder: a mistyped --data must not look like
    // a service without shops or records.
    DataUse data = DataUse::Reads;
};

// Commands that do not set data default to Reads, so backup, export, void, list-shops and catalog
// need an existing SQLite file.
const Command kCommands[] = {
    {"serve", 0, 0, "", {"--listen", "--cert", "--key", "--name"}, {}, serve, DataUse::Makes},
    {"renew-certificate", 0, 0, "", {"--name"}, {}, renewCertificateCommand, DataUse::Makes},
    {"till-file", 0, 0, "", {"--url"}, {"--url"}, tillFileCommand, DataUse::None},
    {"backup", 0, 0, "", {"--to"}, {"--to"}, backupCommand},
    {"restore", 0, 0, "", {"--from"}, {"--from"}, restoreCommand, DataUse::Makes},
    {"add-shop", 1, 1, "ID", {}, {}, addShop, DataUse::Makes},
    {"import-catalog", 1, 1, "FILE.csv", {}, {}, importCatalogCommand, DataUse::Makes},
    {"export",
     0,
     1,
     "",
     {"--shop", "--since", "--until", "--with-void", "--no-bom"},
     {"--shop"},
     exportCommand},
    {"void", 0, 0, "", {"--shop", "--record", "--reason"}, {"--shop", "--record"}, voidCommand},
    {"list-shops", 0, 0, "", {}, {}, listShopsCommand},
    {"catalog", 0, 0, "", {"--search"}, {}, catalogCommand},
    {"copy-store",
     0,
     0,
     "",
     {"--from", "--to"},
     {"--from", "--to"},
     copyStoreCommand,
     DataUse::None},
};

// The command the words name, once its words and options fit it.
const Command& commandFor(const Arguments& arguments) {
    const std::string& name = arguments.words.front();
    for (const Command& command : kCommands) {
        if (name != command.name)
            continue;
        // words counts what follows the command's name; words.front() is the name itself.
        const size_t words = arguments.words.size() - 1;
        if (words < command.minWords)
            throw UsageError(name + " needs " + command.words);
        if (words > command.maxWords)
            throw UsageError(name + " does not take " + arguments.words[command.maxWords + 1]);
        // Flags, single-value options and repeatable lists are merged into one set of names, so
        // each kind is checked the same way.
        std::set<std::string> given = arguments.flags;
        for (const auto& [option, value] : arguments.options)
            given.insert(option);
        for (const auto& [option, values] : arguments.lists)
            given.insert(option);
        for (const std::string& option : given) {
            // --data and --database are accepted by every command without being listed in its
            // table entry.
            if (option != "--data" && option != "--database" && !command.options.count(option))
                throw UsageError(name + " does not take " + option);
        }
        // Required options are checked only after every given name has been accepted, so an
        // unknown option is reported before a missing one.
        for (const std::string& option : command.required) {
            if (!given.count(option))
                throw UsageError(name + " needs " + option);
        }
        return command;
    }
    // Reached only when no entry's name matches the first word.
    throw UsageError("unknown command " + name);
}

} // namespace

int main(int argc, char** argv) {
    // C++ streams stop synchronising with C stdio here, so output written through printf could
    // interleave out of order with std::cout.
    std::ios::sync_with_stdio(false);
    try {
        const Arguments arguments = parseArguments(argc, argv);
        // Running with no command prints the usage and exits with 2; --help prints it and exits
        // with 0.
        if (arguments.help || arguments.words.empty()) {
            std::cout << kUsage << DataDir::defaultPath() << ")\n";
            return arguments.help ? 0 : 2;
        }
        // Commands and options are validated before anything touches the disk, so a usage mistake
        // never creates the data folder.
        const Command& command = commandFor(arguments);
        const DataDir data{arguments.option("--data", DataDir::defaultPath())};
        // The URL in the else-if is computed for None commands too, but it is tested only when the
        // command is Reads.
        if (command.data == DataUse::Makes)
            data.create();
        else if (const std::string url = databaseUrl(data, arguments);
                 command.data == DataUse::Reads && isMissingSqliteFile(url))
            throw std::runtime_error("no service data in " + (arguments.given("--database")
                                                                  ? databaseName(url)
                                                                  : data.path));
        return command.run(data, arguments);
    } catch (const UsageError& error) {
        std::cerr << "pelmora-shop-service: " << error.what() << "\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "pelmora-shop-service: " << error.what() << "\n";
        return 1;
    }
}
