// Replies the client does not take: a body over 1 MiB (an endless one included) and a
// Content-Length that is no number. Each ends the exchange with the empty reply.
#include "http_client.h"
#include "request_channel.h"
#include "scripted_server.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The process's resident memory in kB.
qint64 residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QByteArray okHeader(const QByteArray& extra = {}) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + extra + "\r\n";
}

struct Client {
    explicit Client(const ScriptedServer& server)
        : http(TlsSettings{server.certificatePem()}), channel(http), server(server) {}
    QString post() { return channel.PostJson(server.url(QStringLiteral("/sh/code/search")), "{}"); }
    HttpClient http;
    RequestChannel channel;
    const ScriptedServer& server;
};

TEST(ReplyLimitsTest, ABodyUpTo1MiBIsTakenAndOneByteMoreIsNot) {
    struct Case {
        qsizetype size;
        bool taken;
    };
    for (const Case& c :
         {Case{HttpClient::kMaxReplyBytes, true}, Case{HttpClient::kMaxReplyBytes + 1, false}}) {
        const QByteArray body(c.size, 'a');
        ScriptedServer server([&](ServerConnection& connection) {
            if (connection.readRequest())
                connection.send(okHeader("Content-Length: " + QByteArray::number(c.size) + "\r\n") +
                                body);
        });
        Client client(server);
        const QString reply = client.post();
        EXPECT_EQ(reply.size(), c.taken ? c.size : 0) << c.size;
    }
}

TEST(ReplyLimitsTest, AnEndlessReplyEndsWithTheEmptyReplyAndBoundedMemory) {
    // "Endless" as far as the client can tell: far more than it takes, with no length, in
    // 64 KiB pieces; the server stops by itself once the client has gone.
    const QByteArray piece(64 * 1024, 'x');
    ScriptedServer server([&](ServerConnection& connection) {
        if (!connection.readRequest())
            return;
        connection.send(okHeader() + R"({"success":true,"name":")");
        for (int i = 0; i < 4096 && connection.sendAll(piece); ++i) {
        }
    });
    Client client(server);
    client.post(); // warm: TLS set up and trust store read
    const qint64 idle = residentKb();
    ASSERT_GT(idle, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.post(), QString()) << i;
    const qint64 grown = residentKb() - idle;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine: the figure says nothing here.
    Q_UNUSED(grown);
#else
    EXPECT_LT(grown, 10 * 1024) << "kB grown: " << grown;
#endif
}

TEST(ReplyLimitsTest, AContentLengthThatIsNoNumberIsRefused) {
    // libcurl refuses it (RFC 9110 8.6: an unrecoverable error) instead of reading the body
    // to the close; the program keeps that refusal.
    struct Case {
        QByteArray length;
        QString reply;
    };
    const Case cases[] = {
        {"abc", {}},
        {"-5", {}},
        {"", {}},
        // A leading number is read as the length, and the body cut to it.
        {"12abc", QStringLiteral(R"({"success":t)")},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](ServerConnection& connection) {
            if (connection.readRequest())
                connection.send(okHeader("Content-Length: " + c.length + "\r\n") +
                                R"({"success":true})");
        });
        Client client(server);
        EXPECT_EQ(client.post(), c.reply) << c.length.constData();
    }
    // The same reply with a good length, and with none (read to the close), is taken.
    for (const QByteArray& header : {QByteArray("Content-Length: 16\r\n"), QByteArray()}) {
        ScriptedServer server([&](ServerConnection& connection) {
            if (connection.readRequest())
                connection.send(okHeader(header) + R"({"success":true})");
        });
        Client client(server);
        EXPECT_EQ(client.post(), QStringLiteral(R"({"success":true})")) << header.constData();
    }
}

} // namespace
