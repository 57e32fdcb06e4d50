#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

class TrustAnchors;

// SslContext1: the TLS settings every connection of the client is made with. The server's
// certificate chain and host name are always verified, against the system's trust store
// plus the certificates given here; TLS 1.2 is the lowest version offered.
struct TlsSettings {
    QByteArray extraCertificatesPem;
    // The system's certificates and the extra ones, read and parsed ahead into one trust store
    // on a worker thread (the network module's start does it); without it the client makes the
    // store itself at its first connection.
    std::shared_ptr<const TrustAnchors> anchors = {};
};

// What the request channel needs of an HTTP(S) client. Kept apart from libcurl, so the
// program can reach its client through the network module without linking libcurl itself.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // httpReady: no exchange in flight (redirects included).
    virtual bool isReady() const = 0;
    // Timeout: the longest time with nothing connected, sent or received.
    virtual void setIdleTimeout(std::chrono::milliseconds timeout) = 0;
    // Posts the body and returns the final response's body; nothing when the exchange failed.
    // Must only be called while the client is ready.
    virtual QByteArray post(const QString& url, const QByteArray& body) = 0;
    // Sets up ahead what the first exchange would otherwise set up itself, without waiting.
    virtual void prepare(const QString& url) = 0;
};
