#include "tls_trust_openssl.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace {

bool libcurlUsesOpenSsl() {
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    return version->ssl_version && QByteArray(version->ssl_version).startsWith("OpenSSL");
}

// The certificates libcurl reads itself: its bundle, or its folder where it has no bundle (the
// bundle holds the folder's certificates).
bool addSystemCertificates(X509_STORE* store) {
    CURL* easy = curl_easy_init();
    if (!easy)
        return false;
    char* bundle = nullptr;
    char* folder = nullptr;
    bool added = false;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle)
        added = X509_STORE_load_locations(store, bundle, nullptr) == 1;
    else if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &folder) == CURLE_OK && folder)
        added = X509_STORE_load_locations(store, nullptr, folder) == 1;
    curl_easy_cleanup(easy);
    return added;
}

void addCertificates(X509_STORE* store, const QByteArray& pem) {
    BIO* text = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    if (!text)
        return;
    while (X509* certificate = PEM_read_bio_X509(text, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, certificate); // the store keeps a reference of its own
        X509_free(certificate);
    }
    BIO_free(text);
}

} // namespace

std::shared_ptr<const TrustAnchors> loadTrustAnchors(const QByteArray& extraCertificatesPem) {
    if (!libcurlUsesOpenSsl())
        return {};
    X509_STORE* store = X509_STORE_new();
    if (!store)
        return {};
    auto anchors = std::make_shared<const TrustAnchors>(store);
    const bool loaded = addSystemCertificates(store);
    if (loaded)
        addCertificates(store, extraCertificatesPem);
    ERR_clear_error(); // the end of the PEM text reads as an error
    if (!loaded)
        return {};
    return anchors;
}

bool TlsTrust::apply(CURL* easy) {
    if (!settings_.anchors) // nobody made the store ahead
        settings_.anchors = loadTrustAnchors(settings_.extraCertificatesPem);
    if (!settings_.anchors)
        return settings_.extraCertificatesPem.isEmpty() ||
               applyTrustBlob(easy, settings_.extraCertificatesPem, BlobOf::SystemBundleFirst);
    // libcurl reads no bundle or folder of its own: each TLS context gets the store made ahead.
    return curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &TlsTrust::onSslContext) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
}

int TlsTrust::onSslContext(CURL*, void* sslContext, void* self) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    X509_STORE* anchors = static_cast<TlsTrust*>(self)->settings_.anchors->store;
    // The store libcurl made, empty as it had nothing to read, carries its verification flags
    // (trusted first, partial chains); the store that replaces it takes the same.
    if (X509_VERIFY_PARAM_set1(X509_STORE_get0_param(anchors),
                               X509_STORE_get0_param(SSL_CTX_get_cert_store(context))) != 1)
        return CURLE_OUT_OF_MEMORY;
    SSL_CTX_set1_cert_store(context, anchors);
    return CURLE_OK;
}
