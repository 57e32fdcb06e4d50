#pragma once

#include "data_dir.h"
#include "shop_server.h"
#include "tls_client.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

// A fresh data folder with shop 100001 (password "secret") and one catalogue line.
DataDir freshData();
// A loopback port that was free a moment ago.
int freePort();

// The service running in this process on a free loopback port, over a data folder that it
// removes when it stops.
class ServedInProcess {
public:
    explicit ServedInProcess(DataDir data);
    ~ServedInProcess();
    ServedInProcess(const ServedInProcess&) = delete;
    ServedInProcess& operator=(const ServedInProcess&) = delete;

    const DataDir data;
    int port() const { return port_; }

private:
    std::unique_ptr<ShopServer> server_;
    int port_;
    std::thread serving_;
};

// Runs `serve` on the port and waits (at most 20 s) for it to exit: its exit code (-1 when it
// did not exit by itself) and what it wrote.
struct ServeOutcome {
    int exitCode;
    std::string output;
};
ServeOutcome serveUntilExit(const DataDir& data, int port);

// The service executable serving a data folder on a loopback port, for as long as the
// object lives (or until kill()).
class ServiceProcess {
public:
    // Waits until the service answers; the process may also exit early (see exitCode()).
    // More arguments for serve (--database URL) follow the data folder and the port.
    ServiceProcess(const DataDir& data, int port, const std::vector<std::string>& more = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    void kill(int signal);
    // Waits for the process to end by itself, at most a few seconds; -1 when it did not.
    int exitCode();

private:
    pid_t pid_;
    bool ended_ = false;
};
