// The program's client reaches libcurl through the network module: with the module a post
// goes as ever; without it, it fails as any exchange fails, with the empty reply.
#include "network_client.h"
#include "request_channel.h"
#include "scripted_server.h"

#include <QTest>
#include <QTimer>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

namespace {

TEST(NetworkClientTest, APostGoesThroughTheModuleOrFailsCleanlyWithoutIt) {
    struct Case {
        const char* name;
        QStringList modules;
        bool loaded;
    };
    for (const Case& c :
         {Case{"the build's module", moduleCandidates(QStringLiteral("pelmora-network")), true},
          Case{"a missing module", {QStringLiteral("/nonexistent/pelmora-network")}, false}}) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(ScriptedServer::answering([](const RecordedRequest&) {
            return ScriptedServer::Reply(200, R"({"success":true})");
        }));
        NetworkClient client(TlsSettings{server.certificatePem()}, nullptr, c.modules);
        RequestChannel channel(client);
        client.prepare(server.url(QString()));
        QTest::qWait(50);
        EXPECT_TRUE(client.isReady());
        const QString reply = channel.PostJson(server.url(QStringLiteral("/sh/code/search")), "{}");
        EXPECT_EQ(client.isLoaded(), c.loaded);
        EXPECT_EQ(reply, c.loaded ? QStringLiteral(R"({"success":true})") : QString());
        EXPECT_EQ(server.requests().size(), c.loaded ? 1u : 0u);
    }
}

TEST(NetworkClientTest, APostDuringTheLoadWaitsInTheEventLoopAndANestedOneWaitsItsTurn) {
    ScriptedServer server(ScriptedServer::answering(
        [](const RecordedRequest&) { return ScriptedServer::Reply(200, R"({"success":true})"); }));
    NetworkClient client(TlsSettings{server.certificatePem()});
    RequestChannel channel(client);
    const QString url = server.url(QStringLiteral("/sh/code/search"));

    // The load is held back until the window's 1 ms timer has ticked 50 times; should the
    // window's thread block instead, the load goes on after 5 s and the count falls short.
    std::promise<void> release;
    client.loader().setBeforeLoading(
        [held = release.get_future().share()] { held.wait_for(std::chrono::seconds(5)); });
    int ticks = 0;
    QString nestedReply;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 50)
            release.set_value();
    });
    timer.start();
    // Another operation starts inside the wait, while the load still runs.
    QTimer::singleShot(5, [&] {
        nestedReply = channel.PostJson(url, QStringLiteral(R"({"nested":"1"})"));
    });
    const QString reply = channel.PostJson(url, QStringLiteral("{}"));
    timer.stop();

    EXPECT_GE(ticks, 50);
    EXPECT_TRUE(client.isLoaded());
    EXPECT_EQ(reply, QStringLiteral(R"({"success":true})"));
    EXPECT_EQ(nestedReply, QStringLiteral(R"({"success":true})"));
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests().front().body, QByteArray(R"({"nested":"1"})")); // it ran first
}

} // namespace
