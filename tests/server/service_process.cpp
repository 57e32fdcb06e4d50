#include "service_process.h"

#include "catalog_import.h"
#include "password.h"
#include "sqlite_store.h"
#include "temporary_directory.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

DataDir freshData() {
    DataDir data{makeTemporaryDirectory()};
    data.create();
    data.ensureCertificate();
    SqliteStore(data.databasePath()).addShop("100001", hashPassword("secret"));
    std::istringstream catalog("barcode,name,guige,price\n6901234567892,可口可乐,330ml,3.50\n");
    SqliteStore store(data.databasePath());
    importCatalog(store, catalog);
    return data;
}

int freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

ServedInProcess::ServedInProcess(DataDir served)
    : data(std::move(served)),
      server_(std::make_unique<ShopServer>(sqliteUrl(data.databasePath()), data.certificatePath(),
                                           data.keyPath())),
      port_(server_->bind("127.0.0.1", 0)), serving_([this] { server_->run(); }) {}

ServedInProcess::~ServedInProcess() {
    server_->stop();
    serving_.join();
    server_.reset();
    std::filesystem::remove_all(data.path);
}

namespace {

// Without reaping it, so that exitCode() can still read the status.
bool hasExited(pid_t pid) {
    siginfo_t info{};
    ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    return info.si_pid == pid;
}

} // namespace

ServeOutcome serveUntilExit(const DataDir& data, int port) {
    const std::string command = "timeout 20 " SHOP_SERVICE_EXECUTABLE " serve --data " + data.path +
                                " --listen 127.0.0.1:" + std::to_string(port) + " 2>&1";
    FILE* service = ::popen(command.c_str(), "r");
    if (!service)
        return {-1, "cannot start " + command};
    std::string output;
    char buffer[256];
    while (const size_t read = std::fread(buffer, 1, sizeof buffer, service))
        output.append(buffer, read);
    const int status = ::pclose(service);
    const bool exited = WIFEXITED(status) && WEXITSTATUS(status) != 124; // 124: timed out
    return {exited ? WEXITSTATUS(status) : -1, output};
}

ServiceProcess::ServiceProcess(const DataDir& data, int port,
                               const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {SHOP_SERVICE_EXECUTABLE,
                                          "serve",
                                          "--data",
                                          data.path,
                                          "--listen",
                                          "127.0.0.1:" + std::to_string(port)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::execv(SHOP_SERVICE_EXECUTABLE, argv.data());
        ::_exit(127);
    }
    const TlsClientContext client(data.certificatePath());
    for (int i = 0; i < 200 && !hasExited(pid_); ++i) {
        if (postOnce(client, port, "/sh/code/search", "{}").status != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ServiceProcess::~ServiceProcess() {
    kill(SIGTERM);
}

void ServiceProcess::kill(int signal) {
    if (ended_)
        return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    ended_ = true;
}

int ServiceProcess::exitCode() {
    for (int i = 0; i < 100 && !ended_; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}
