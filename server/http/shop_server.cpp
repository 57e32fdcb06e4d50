#include "shop_server.h"

#include <httplib.h>

#include <thread>

namespace {
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr size_t kWorkers = 16;
} // namespace

ShopServer::ShopServer(const DataDir& data) : store_(data.databasePath()), api_(store_) {
    server_ = std::make_unique<httplib::SSLServer>(data.certificatePath().c_str(),
                                                   data.keyPath().c_str());
    if (!server_->is_valid())
        throw std::runtime_error("cannot load the certificate and key in " + data.path);
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server_->set_payload_max_length(kMaxBody);
    server_->set_tcp_nodelay(true); // a reply's header and body go out in separate writes
    server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const ShopApi::Reply reply = api_.handle(request.path, request.body);
        response.status = reply.status;
        response.set_content(reply.body, kJson);
    });
    server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            response.set_content(R"({"success":false})", kJson);
    });
    server_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            response.status = 500;
            response.set_content(R"({"success":false})", kJson);
        });
}

ShopServer::~ShopServer() = default;

int ShopServer::bind(const std::string& host, int port) {
    if (port == 0)
        return server_->bind_to_any_port(host);
    return server_->bind_to_port(host, port) ? port : -1;
}

void ShopServer::run() {
    server_->listen_after_bind();
}

void ShopServer::stop() {
    server_->stop();
}
