// The network module: the libcurl client, loaded by the program at its first need so that
// libcurl and the TLS library are no part of its start-up.
#include "http_client.h"
#include "tls_trust.h"

#include <QtGlobal>

#include <curl/curl.h>
#if PELMORA_TRUST_THROUGH_OPENSSL
#include <openssl/crypto.h>
#endif

// libcurl's and the TLS library's global set-up, made once on the loading thread, and the
// trust store of the settings the client will be made with, which takes tens of milliseconds;
// false when libcurl could not set itself up, and then no client is made.
extern "C" Q_DECL_EXPORT bool pelmora_start_network(TlsSettings* tls) {
    const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (started)
        tls->anchors = loadTrustAnchors(tls->extraCertificatesPem);
#if PELMORA_TRUST_THROUGH_OPENSSL
    // The loading thread ends right after; its own TLS library state goes now, not at some
    // point after the program has stopped waiting for the thread.
    OPENSSL_thread_stop();
#endif
    return started;
}

extern "C" Q_DECL_EXPORT HttpTransport* pelmora_make_http_client(const TlsSettings* tls) {
    return new HttpClient(*tls);
}
