// prepare(): libcurl, the name lookup, the TLS library and the trust store set up ahead by
// one handshake with the service; no request is sent, and the next post goes as ever.
#include "http_client.h"
#include "request_channel.h"
#include "scripted_server.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(PrepareTest, AHandshakeAheadSendsNoRequestAndThePostGoesAsEver) {
    ScriptedServer server(ScriptedServer::answering(
        [](const RecordedRequest&) { return ScriptedServer::Reply(200, R"({"success":true})"); }));
    HttpClient client(TlsSettings{server.certificatePem()});
    RequestChannel channel(client);
    client.prepare(server.url(QString()));
    client.prepare(server.url(QString())); // once a client's life
    EXPECT_TRUE(client.isReady());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectionsAccepted() == 1; }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(server.requests().empty());

    EXPECT_EQ(channel.PostJson(server.url(QStringLiteral("/sh/code/search")), "{}"),
              QStringLiteral(R"({"success":true})"));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(PrepareTest, ANoServiceIsNoError) {
    HttpClient client(TlsSettings{});
    client.setIdleTimeout(std::chrono::milliseconds(500));
    client.prepare(QStringLiteral("https://127.0.0.1:1"));
    QTest::qWait(100);
    RequestChannel channel(client);
    EXPECT_EQ(channel.PostJson(QStringLiteral("https://127.0.0.1:1/sh/code/search"), "{}"),
              QString());
}

} // namespace
