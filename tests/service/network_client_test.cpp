// The program's client reaches libcurl through the network module: with the module a post
// goes as ever; without it, it fails as any exchange fails, with the empty reply.
#include "network_client.h"
#include "request_channel.h"
#include "scripted_server.h"

#include <QTest>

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

} // namespace
