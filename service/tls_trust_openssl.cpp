#include "tls_trust.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

bool TlsTrust::apply(CURL* easy) {
    if (pem_.isEmpty())
        return true;
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    if (!version->ssl_version || !QByteArray(version->ssl_version).startsWith("OpenSSL"))
        return applyTrustBlob(easy, pem_);
    // The extra certificates join the system store that libcurl loads once and caches; a CA
    // blob instead would be parsed again, system bundle and all, on every connection.
    if (certificates_.empty()) {
        BIO* pem = BIO_new_mem_buf(pem_.constData(), int(pem_.size()));
        while (X509* certificate = PEM_read_bio_X509(pem, nullptr, nullptr, nullptr))
            certificates_.emplace_back(certificate,
                                       [](void* c) { X509_free(static_cast<X509*>(c)); });
        BIO_free(pem);
        ERR_clear_error(); // the end of the PEM text reads as an error
    }
    return curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &TlsTrust::onSslContext) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
}

int TlsTrust::onSslContext(CURL*, void* sslContext, void* self) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    for (const auto& certificate : static_cast<TlsTrust*>(self)->certificates_)
        X509_STORE_add_cert(store, static_cast<X509*>(certificate.get()));
    return CURLE_OK;
}
