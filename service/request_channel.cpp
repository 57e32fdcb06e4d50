/*
 * Carries JSON text to the transport and back. PostJson polls the client's readiness between
 * event-processing delays, sends the text as UTF-8 and decodes the reply strictly, so every
 * failure ends as the empty text.
 */
#include "request_channel.h"

#include "http_transport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringDecoder>
#include <QTimer>

void Delay(int milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (milliseconds <= 0)
        return;
    // Sleeping in a local event loop keeps the window fully live without spinning the CPU.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

QString decodeReply(const QByteArray& body) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    return text;
}

QString RequestChannel::PostJson(const QString& url, const QString& body) {
    // Three waits of 0.5, 1 and 1.5 s, 3 s in all, each one only if the client is still busy; the
    // check after the loop decides.
    for (const int wait : {500, 1000, 1500}) {
        if (client_.isReady())
            break;
        Delay(wait);
    }
    if (!client_.isReady())
        return {};
    const QByteArray sendBuffer = body.toUtf8();
    const QByteArray receiveBuffer = client_.post(url, sendBuffer);
    return decodeReply(receiveBuffer);
}
