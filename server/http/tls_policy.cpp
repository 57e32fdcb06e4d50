/*
 * Builds the server's TLS context: the protocol and cipher policy is set first, then the owner's
 * certificate chain and private key are loaded, and the context is returned, or std::runtime_error
 * is thrown when either step fails.
 */
#include "tls_policy.h"

#include <openssl/ssl.h>

#include <stdexcept>

namespace ssl = boost::asio::ssl;

ssl::context serverTls(const std::string& certificatePath, const std::string& keyPath) {
    ssl::context tls(ssl::context::tls_server);
    SSL_CTX* handle = tls.native_handle();
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_compression |
                    ssl::context::single_dh_use);
    // With server preference, the handshake picks the suite the server lists first among those the
    // client offers; with renegotiation refused, a connection keeps the parameters it started
    // with.
    SSL_CTX_set_options(handle, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    // Resumption goes by session tickets; a server-side cache of every session would only
    // cost each full handshake a store and a periodic sweep.
    SSL_CTX_set_session_cache_mode(handle, SSL_SESS_CACHE_OFF);
    // Both OpenSSL calls return 0 on failure. The cipher list governs TLS 1.2 suites only, since
    // OpenSSL configures TLS 1.3 suites separately.
    if (!SSL_CTX_set_min_proto_version(handle, TLS1_2_VERSION) ||
        !SSL_CTX_set_cipher_list(handle, "ECDHE+AESGCM:ECDHE+CHACHA20"))
        throw std::runtime_error("the TLS policy cannot be set");
    boost::system::error_code error;
    tls.use_certificate_chain_file(certificatePath, error);
    // The key is loaded only after the chain loads, so error reports the first failure.
    if (!error)
        tls.use_private_key_file(keyPath, ssl::context::pem, error);
    if (error)
        throw std::runtime_error("cannot load the certificate and key (" + certificatePath + ", " +
                                 keyPath + "): " + error.message());
    return tls;
}
