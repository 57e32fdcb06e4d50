// The network module: the libcurl client, loaded by the program at its first need so that
// libcurl and the TLS library are no part of its start-up.
#include "http_client.h"

#include <QtGlobal>

#include <curl/curl.h>

// libcurl's and the TLS library's global set-up, made once on the loading thread.
extern "C" Q_DECL_EXPORT void pelmora_start_network() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

extern "C" Q_DECL_EXPORT HttpTransport* pelmora_make_http_client(const TlsSettings* tls) {
    return new HttpClient(*tls);
}
