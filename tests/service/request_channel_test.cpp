/*
 * Drives RequestChannel::PostJson over an HttpClient against a ScriptedServer, which runs a script
 * on each connection it accepts and records the requests it reads. The fixture builds a new client
 * and channel for each server. The tests check the exact request bytes, how each response becomes
 * reply text, redirects, connection reuse, the idle timeout, a quit request, nested calls and TLS
 * verification. Every failed exchange comes back as the empty string.
 */
#include "http_client.h"
#include "request_channel.h"
#include "scripted_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Reply = ScriptedServer::Reply;

// The reason phrase is always X; each header in headers must end with CRLF, and the blank line
// closing the header is added here.
QByteArray response(int status, const QByteArray& headers, const QByteArray& body) {
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + headers + "\r\n" + body;
}

// A script that reads one request and sends the given bytes.
ScriptedServer::Script sending(QByteArray bytes) {
    // bytes is captured by value, so the script keeps its own copy after sending returns; when no
    // request is read, nothing is sent.
    return [bytes](ServerConnection& connection) {
        if (connection.readRequest())
            connection.send(bytes);
    };
}

// channel is built from *client, so it is declared after client and destroyed before it.
class RequestChannelTest : public ::testing::Test {
protected:
    std::unique_ptr<HttpClient> client;
    std::unique_ptr<RequestChannel> channel;

    // The idle limit defaults to 10 s, so only the timeout test, which passes its own limit, runs
    // into it.
    void connectTo(const ScriptedServer& server,
                   std::chrono::milliseconds idle = std::chrono::seconds(10)) {
        client = std::make_unique<HttpClient>(TlsSettings{server.certificatePem()});
        client->setIdleTimeout(idle);
        channel = std::make_unique<RequestChannel>(*client);
    }
    QString post(const ScriptedServer& server, const QString& body = QStringLiteral("{}"),
                 const QString& path = QStringLiteral("/app/shop/login")) {
        return channel->PostJson(server.url(path), body);
    }
};

// The request goes as HTTP/1.0 with five headers in a fixed order, and with a form-encoded content
// type even though the body is JSON.
TEST_F(RequestChannelTest, SendsExactlyTheRequestLineAndFiveHeaders) {
    ScriptedServer server(ScriptedServer::answering([](const RecordedRequest&) {
        return Reply{200, R"({"success":true})"};
    }));
    connectTo(server);
    const QString body = QStringLiteral(R"({"name":"可乐"})");
    EXPECT_EQ(post(server, body), QStringLiteral(R"({"success":true})"));

    ASSERT_EQ(server.requests().size(), 1u);
    const QByteArray utf8 = body.toUtf8();
    EXPECT_EQ(utf8.size(), body.size() + 4); // two Chinese characters: 6 bytes
    // Content-Length counts UTF-8 bytes: the 13-character body is 17 bytes.
    const QByteArray expected = "POST /app/shop/login HTTP/1.0\r\n"
                                "Host: localhost:" +
                                QByteArray::number(server.port()) +
                                "\r\n"
                                "Accept: text/html,application/json\r\n"
                                "Content-Type: application/x-www-form-urlencoded;charset=utf-8\r\n"
                                "User-Agent: Mozilla/5.0\r\n"
                                "Content-Length: " +
                                QByteArray::number(utf8.size()) + "\r\n\r\n" + utf8;
    EXPECT_EQ(server.requests().front().raw, expected);
}

struct ReplyCase {
    const char* name;
    QByteArray wire;
    QString reply;
};

// A reply is the body decoded as UTF-8, whatever the status. An invalid or cut sequence gives the
// empty string, and a byte-order mark stays. Chunked bodies are joined with their extensions
// dropped, and a close inside a declared length keeps what arrived. An interim 100 is skipped, and
// a 401 is not retried.
TEST_F(RequestChannelTest, TurnsEachResponseIntoItsReplyText) {
    const ReplyCase cases[] = {
        {"byte-order mark kept as U+FEFF", response(200, "Content-Length: 5\r\n", "\xEF\xBB\xBF{}"),
         QStringLiteral("\xFEFF{}")},
        {"one invalid byte", response(200, "Content-Length: 3\r\n", "{\xFF}"), QString()},
        {"cut inside a multi-byte character", response(200, "Content-Length: 2\r\n", "\xE4\xB8"),
         QString()},
        {"error status with a page", response(500, "Content-Length: 13\r\n", "<html>x</html"),
         QStringLiteral("<html>x</html")},
        {"chunked",
         response(200, "Transfer-Encoding: chunked\r\n",
                  "3;ext\r\n{\"a\r\n3\r\n\":1\r\n1\r\n}\r\n0\r\n\r\n"),
         QStringLiteral(R"({"a":1})")},
        {"until the server closes", response(200, "", "{\"until\":\"close\"}"),
         QStringLiteral(R"({"until":"close"})")},
        {"closed inside a known length", response(200, "Content-Length: 100\r\n", "{\"part"),
         QStringLiteral("{\"part")},
        {"closed before a status line", "", QString()},
        {"closed inside the header", "HTTP/1.1 200 OK\r\nContent-Le", QString()},
        {"interim 100 skipped",
         "HTTP/1.1 100 Continue\r\n\r\n" + response(200, "Content-Length: 2\r\n", "{}"),
         QStringLiteral("{}")},
        {"401 body without a second try",
         response(401, "WWW-Authenticate: Basic\r\nContent-Length: 4\r\n", "deny"),
         QStringLiteral("deny")},
    };
    // One server serves every case; calling setScript before each post gives that post its own
    // response bytes.
    ScriptedServer server(sending({}));
    connectTo(server);
    for (const auto& c : cases) {
        server.setScript(sending(c.wire));
        EXPECT_EQ(post(server), c.reply) << c.name;
    }
}

// The 302 turns the POST into a GET without a body, the 307 then repeats that GET, and the
// Location on the 200 is still followed, so the fourth answer is the reply.
TEST_F(RequestChannelTest, FollowsRedirectsByStatus) {
    ScriptedServer server(ScriptedServer::answering([](const RecordedRequest& request) {
        if (request.path == "/first")
            return Reply{302, "moved", 0, "Location: /second\r\n"};
        if (request.path == "/second")
            return Reply{307, "again", 0, "Location: third\r\n"};
        if (request.path == "/third")
            return Reply{200, "{\"at\":\"third\"}", 0, "Location: /fourth\r\n"};
        return Reply{200, "{\"at\":\"fourth\"}"};
    }));
    connectTo(server);
    EXPECT_EQ(post(server, QStringLiteral("{\"k\":\"v\"}"), QStringLiteral("/first")),
              QStringLiteral("{\"at\":\"fourth\"}"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    // After 302: a GET without body, Content-Type or Content-Length.
    EXPECT_EQ(requests[1].raw,
              "GET /second HTTP/1.0\r\nHost: localhost:" + QByteArray::number(server.port()) +
                  "\r\nAccept: text/html,application/json\r\nUser-Agent: Mozilla/5.0\r\n\r\n");
    // 307 repeats the method the request had; a Location on a 200 is followed too.
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_EQ(requests[3].path, "/fourth");
}

// Unlike a 302, a 307 after a POST sends the POST again with the same body, which the server
// echoes back.
TEST_F(RequestChannelTest, A307RepeatsThePostWithItsBody) {
    ScriptedServer server(ScriptedServer::answering([](const RecordedRequest& request) {
        if (request.path == "/a")
            return Reply{307, "", 0, "Location: /b\r\n"};
        return Reply{200, request.body};
    }));
    connectTo(server);
    EXPECT_EQ(post(server, QStringLiteral("{\"x\":\"1\"}"), QStringLiteral("/a")),
              QStringLiteral("{\"x\":\"1\"}"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "{\"x\":\"1\"}");
}

TEST_F(RequestChannelTest, TheSixthRedirectInARowIsTheReply) {
    ScriptedServer server(ScriptedServer::answering([](const RecordedRequest& request) {
        // Each hop answers 301 pointing to the next number. Paths /1 to /6 make six requests, and
        // the sixth 301's body is returned instead of being followed.
        const int hop = request.path.mid(1).toInt();
        return Reply{301, "hop " + QByteArray::number(hop), 0,
                     "Location: /" + QByteArray::number(hop + 1) + "\r\n"};
    }));
    connectTo(server);
    EXPECT_EQ(post(server, "{}", QStringLiteral("/1")), QStringLiteral("hop 6"));
    EXPECT_EQ(server.requests().size(), 6u);
}

// plain serves without TLS. A 307 to it must end in the empty reply with no request reaching it,
// so the password body never goes out unencrypted.
TEST_F(RequestChannelTest, NeverFollowsARedirectIntoPlainHttp) {
    ScriptedServer plain(ScriptedServer::answering([](const RecordedRequest&) {
                             return Reply{200, "plain"};
                         }),
                         false);
    const QByteArray target = plain.url(QStringLiteral("/steal")).toUtf8();
    ScriptedServer server(ScriptedServer::answering([target](const RecordedRequest&) {
        return Reply{307, "", 0, "Location: " + target + "\r\n"};
    }));
    connectTo(server);
    EXPECT_EQ(post(server, QStringLiteral("{\"password\":\"secret\"}")), QString());
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(RequestChannelTest, ASettingLibcurlRefusesEndsTheExchangeAtOnceAndSendsNothing) {
    ScriptedServer server(ScriptedServer::answering([](const RecordedRequest&) {
        return Reply{200, R"({"success":true})"};
    }));
    connectTo(server);
    // libcurl takes no text setting over 8 MiB, so this address is refused before any
    // connection is made.
    const QString tooLong =
        server.url(QStringLiteral("/app/shop/login?")) + QString(9 * 1024 * 1024, QLatin1Char('a'));
    EXPECT_EQ(channel->PostJson(tooLong, QStringLiteral("{}")), QString());
    EXPECT_TRUE(client->isReady());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(post(server), QStringLiteral(R"({"success":true})")); // and the client goes on
}

// Requests go as HTTP/1.0, so a connection is reused only when the response carries Connection:
// keep-alive. With that header two posts share one connection; without it they need two.
TEST_F(RequestChannelTest, KeepsTheConnectionOnlyWhenAskedTo) {
    const auto keepAliveScript = [](bool keepAlive) {
        return [keepAlive](ServerConnection& connection) {
            while (connection.readRequest()) {
                connection.send(response(200,
                                         QByteArray("Content-Length: 2\r\n") +
                                             (keepAlive ? "Connection: keep-alive\r\n" : ""),
                                         "{}"));
                // Without keep-alive the script ends after one answer, so the client must connect
                // again.
                if (!keepAlive)
                    return;
            }
        };
    };
    ScriptedServer kept(keepAliveScript(true));
    connectTo(kept);
    post(kept);
    post(kept);
    EXPECT_EQ(kept.requests().size(), 2u);
    EXPECT_EQ(kept.connectionsAccepted(), 1);

    ScriptedServer closed(keepAliveScript(false));
    connectTo(closed);
    post(closed);
    post(closed);
    EXPECT_EQ(closed.connectionsAccepted(), 2);
}

// The idle limit counts silence, not the whole exchange. 2500 ms of silence fails after at least
// 600 ms, while four bytes sent 300 ms apart take about 1200 ms in all and still arrive.
TEST_F(RequestChannelTest, TimesOutOnlyWhenTheServerFallsSilent) {
    const auto idle = std::chrono::milliseconds(600);
    ScriptedServer silent([](ServerConnection& connection) {
        if (connection.readRequest())
            connection.pause(2500);
    });
    connectTo(silent, idle);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(post(silent), QString());
    EXPECT_GE(timer.elapsed(), 600);
    EXPECT_LT(timer.elapsed(), 2400);

    ScriptedServer trickle([](ServerConnection& connection) {
        if (!connection.readRequest())
            return;
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
        for (const char byte : QByteArray("slow")) {
            connection.pause(300); // half the idle limit
            connection.send(QByteArray(1, byte));
        }
    });
    connectTo(trickle, idle);
    EXPECT_EQ(post(trickle), QStringLiteral("slow"));
}

// QCoreApplication::exit, called while PostJson waits, makes it give up with the empty reply well
// before the server's 3 s pause ends.
TEST_F(RequestChannelTest, AbandonsTheExchangeWhenTheApplicationIsAskedToQuit) {
    ScriptedServer silent([](ServerConnection& connection) {
        if (connection.readRequest())
            connection.pause(3000);
    });
    connectTo(silent);
    QElapsedTimer timer;
    timer.start();
    QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(post(silent), QString());
    EXPECT_LT(timer.elapsed(), 2000);
    // Let the application run its loop once, which clears the request to quit again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    // The abandoned exchange leaves the client ready for another.
    EXPECT_TRUE(client->isReady());
}

// PostJson keeps the event loop running while it waits, so the timer's post starts inside the
// outer one. The outer answer is held 700 ms, so the inner call finishes first with its own body,
// and the outer call then gets its own.
TEST_F(RequestChannelTest, ANestedCallRunsFirstAndGetsItsOwnReply) {
    ScriptedServer server(ScriptedServer::answering([](const RecordedRequest& request) {
        return Reply{200, request.body, request.body.contains("outer") ? 700 : 0};
    }));
    connectTo(server);
    QStringList finished;
    QTimer::singleShot(
        100, [&] { finished << channel->PostJson(server.url(), QStringLiteral("\"inner\"")); });
    finished << post(server, QStringLiteral("\"outer\""));
    EXPECT_EQ(finished, QStringList({"\"inner\"", "\"outer\""}));
}

// With the outer answer held 3600 ms, the inner call waits on the busy client for at least 3000
// ms. It then returns the empty reply without sending, so the server sees only the outer request.
TEST_F(RequestChannelTest, ANestedCallGivesUpAfterThreeSecondsOfBusyClient) {
    ScriptedServer server(ScriptedServer::answering([](const RecordedRequest& request) {
        return Reply{200, request.body, request.body.contains("outer") ? 3600 : 0};
    }));
    connectTo(server);
    QStringList finished;
    QElapsedTimer inner;
    qint64 innerTook = 0;
    QTimer::singleShot(50, [&] {
        inner.start();
        finished << channel->PostJson(server.url(), QStringLiteral("\"inner\""));
        innerTook = inner.elapsed();
    });
    finished << post(server, QStringLiteral("\"outer\""));
    EXPECT_EQ(finished, QStringList({"", "\"outer\""}));
    EXPECT_GE(innerTook, 3000);
    EXPECT_EQ(server.requests().size(), 1u);
}

struct TlsCase {
    const char* name;
    ScriptedServer::Certificate certificate;
    bool trusted;
};

// An empty trusted set, an expired certificate and a certificate for another host must each fail
// the handshake. The reply is empty, and the server records no request, so the password body is
// never sent.
TEST_F(RequestChannelTest, VerifiesTheServerBeforeSendingAnything) {
    const TlsCase cases[] = {
        {"untrusted", ScriptedServer::Certificate::Trusted, false},
        {"expired", ScriptedServer::Certificate::Expired, true},
        {"other host name", ScriptedServer::Certificate::OtherHost, true},
    };
    for (const auto& c : cases) {
        ScriptedServer server(ScriptedServer::answering([](const RecordedRequest&) {
                                  return Reply{200, "{}"};
                              }),
                              true, c.certificate);
        client = std::make_unique<HttpClient>(
            TlsSettings{c.trusted ? server.certificatePem() : QByteArray()});
        channel = std::make_unique<RequestChannel>(*client);
        EXPECT_EQ(post(server, QStringLiteral("{\"password\":\"secret\"}")), QString()) << c.name;
        EXPECT_TRUE(server.requests().empty()) << c.name;
    }
}

// Delay(0) still runs events already queued, here a zero-time single shot.
TEST(Delay, ZeroProcessesPendingEventsOnce) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    Delay(0);
    EXPECT_TRUE(ran);
}

// Decoding is strict: forbidden sequences give the empty string rather than replacement
// characters.
TEST(DecodeReply, StrictUtf8) {
    EXPECT_EQ(decodeReply("\xED\xA0\x80"), QString()); // an encoded surrogate
    EXPECT_EQ(decodeReply("\xC0\xAF"), QString());     // overlong
    EXPECT_EQ(decodeReply("\xE4\xB8\xAD"), QStringLiteral("中"));
}

} // namespace
