#pragma once

#include "scripted_server.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

#include <mutex>

// A shop service on loopback TLS that answers each endpoint with a scripted reply and
// records the request texts it was sent.
class FakeShop {
public:
    FakeShop()
        : server_(ScriptedServer::answering([this](const RecordedRequest& request) {
              std::lock_guard lock(mutex_);
              return replies_.value(request.path,
                                    ScriptedServer::Reply(404, R"({"success":false})"));
          })) {
        setReply("/app/shop/login", R"({"success":true})");
        setReply("/sh/code/search", R"({"success":false})");
        setReply("/app/goods/add", R"({"success":true})");
        setReply("/push/msg/check_goods", R"({"success":true})");
    }

    void setReply(const QByteArray& path, const QByteArray& body, int delayMs = 0) {
        std::lock_guard lock(mutex_);
        replies_.insert(path, ScriptedServer::Reply(200, body, delayMs));
    }

    // The bodies posted to one endpoint, in order.
    QStringList sentTo(const QByteArray& path) const {
        QStringList bodies;
        for (const auto& request : server_.requests()) {
            if (request.path == path)
                bodies << QString::fromUtf8(request.body);
        }
        return bodies;
    }
    int requestCount() const { return int(server_.requests().size()); }

    QString baseUrl() const { return server_.url(QString()); }
    QByteArray certificate() const { return server_.certificatePem(); }

private:
    std::mutex mutex_;
    QMap<QByteArray, ScriptedServer::Reply> replies_;
    ScriptedServer server_;
};
