#pragma once

#include "tls_trust.h"

#include <openssl/x509.h>

// The trust store made ahead: the system's certificates and the extra ones, in OpenSSL's form.
class TrustAnchors {
public:
    explicit TrustAnchors(X509_STORE* store) : store(store) {}
    ~TrustAnchors() { X509_STORE_free(store); }
    TrustAnchors(const TrustAnchors&) = delete;
    TrustAnchors& operator=(const TrustAnchors&) = delete;

    X509_STORE* const store;
};
