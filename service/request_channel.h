#pragma once

#include <QByteArray>
#include <QString>

class HttpTransport;

// Waits the given time while the application keeps processing its events; pending events
// are processed at least once, also for 0 ms.
void Delay(int milliseconds);

// The reply text of a body: strict UTF-8, a leading byte-order mark kept as U+FEFF, and
// the empty text for any byte sequence that is not UTF-8.
QString decodeReply(const QByteArray& body);

// The one way requests reach the service. PostJson never fails towards its caller: any
// failure gives the empty reply text, and the caller reports its own message.
class RequestChannel {
public:
    explicit RequestChannel(HttpTransport& client) : client_(client) {}

    // Posts JSON text and returns the reply text. A call made while another exchange is in
    // flight (a nested operation) waits 0.5, 1 and 1.5 s for the client to become ready and
    // otherwise returns the empty text, leaving the other exchange alone.
    QString PostJson(const QString& url, const QString& body);

private:
    HttpTransport& client_;
};
