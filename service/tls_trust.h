#pragma once

#include <QByteArray>

#include <memory>
#include <vector>

#include <curl/curl.h>

// The certificates a connection trusts beyond the system's. How they reach libcurl depends
// on its TLS back end, so each kind of back end has a file of its own: tls_trust_openssl.cpp
// where OpenSSL's headers are at hand, tls_trust_other.cpp elsewhere (Schannel on Windows).
class TlsTrust {
public:
    explicit TlsTrust(QByteArray extraCertificatesPem) : pem_(std::move(extraCertificatesPem)) {}

    // Sets one easy handle's extra trust; false when libcurl refused a setting.
    bool apply(CURL* easy);

private:
    static int onSslContext(CURL* easy, void* sslContext, void* self);

    QByteArray pem_;
    std::vector<std::shared_ptr<void>> certificates_; // parsed once, by the back end's file
};

// The system bundle followed by the extra certificates, as one CA blob: for back ends that
// take no certificate store of ours.
bool applyTrustBlob(CURL* easy, const QByteArray& extraCertificatesPem);
