#pragma once

#include "http_transport.h"

#include <QByteArray>

#include <memory>

#include <curl/curl.h>

// The certificates a connection trusts: the system's and the extra ones of the settings. How
// they reach libcurl depends on its TLS back end, so each kind of back end has a file of its
// own: tls_trust_openssl.cpp where OpenSSL's headers are at hand, tls_trust_other.cpp elsewhere
// (Schannel on Windows).
class TlsTrust {
public:
    explicit TlsTrust(TlsSettings settings) : settings_(std::move(settings)) {}

    // Sets one easy handle's trust; false when libcurl refused a setting.
    bool apply(CURL* easy);

private:
    static int onSslContext(CURL* easy, void* sslContext, void* self);

    TlsSettings settings_;
};

// Reads the system's certificates (the ones libcurl would read itself) and parses the extra
// ones into one trust store, now: a worker thread that calls it spares the window's thread the
// work, tens of milliseconds for a full system bundle. Nothing where the back end takes no
// store of ours, and when the system's certificates could not be read: libcurl then reads them
// itself, and fails as it would have.
std::shared_ptr<const TrustAnchors> loadTrustAnchors(const QByteArray& extraCertificatesPem);

// The extra certificates as one CA blob, for back ends that take no certificate store of ours;
// a blob replaces the default bundle, so with SystemBundleFirst the file libcurl names for it
// goes first.
enum class BlobOf { ExtraOnly, SystemBundleFirst };
bool applyTrustBlob(CURL* easy, const QByteArray& extraCertificatesPem, BlobOf contents);
