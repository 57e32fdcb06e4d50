/*
 * Gives the service a certificate authority of its own and issues server certificates under it,
 * both through makeCertificate. The other functions inspect existing certificate PEM: fingerprint,
 * days left, names covered, and whether the CA issued it. Each one parses the PEM afresh with
 * readCertificatePem, which throws when the text holds no certificate.
 */
#include "certificate_authority.h"

#include "openssl_handles.h"

#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <stdexcept>

namespace {

// 20 years counted as 365-day years, that is 7300 days.
constexpr int kAuthorityDays = 20 * 365;
// What Apple's platforms still accept for a server certificate from a CA the user added.
constexpr int kServerDays = 825;

} // namespace

CertificatePair makeShopAuthority(const std::string& commonName) {
    // With no hosts and no issuer, makeCertificate produces a self-signed certificate limited to
    // keyCertSign and cRLSign.
    return makeCertificate({commonName, {}, true, -1, kAuthorityDays});
}

CertificatePair issueServerCertificate(const CertificatePair& authority,
                                       const std::vector<std::string>& hosts) {
    // hosts must not be empty: its first entry becomes the common name.
    return makeCertificate({hosts.front(), hosts, false, -1, kServerDays}, &authority);
}

std::vector<std::string> localServerNames() {
    // The three loopback names are always present. The host name is added only when gethostname
    // succeeds and returns a non-empty name other than "localhost".
    std::vector<std::string> names = {"localhost", "127.0.0.1", "::1"};
    char host[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the buffer keeps the final zero, so the name stays terminated
    // even when gethostname truncates it.
    if (::gethostname(host, sizeof host - 1) == 0 && *host && names.front() != host)
        names.emplace_back(host);
    return names;
}

std::string sha256Fingerprint(const std::string& pem) {
    const auto certificate = readCertificatePem(pem);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate.get(), EVP_sha256(), digest, &length) != 1)
        throw std::runtime_error("cannot digest the certificate");
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[4];
        // Only the first byte goes without a colon, so the 32 bytes of a SHA-256 digest give 95
        // characters in the form "AB:CD:...". The four-byte buffer fits ":XX" and the terminating
        // zero.
        std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
        text += pair;
    }
    return text;
}

int daysLeft(const std::string& pem) {
    const auto certificate = readCertificatePem(pem);
    int days = 0, seconds = 0;
    // A null start time means now. days counts whole days and seconds the remainder, so 30 hours
    // left gives 1, and an expired certificate gives zero or a negative count.
    if (ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(certificate.get())) != 1)
        throw std::runtime_error("the certificate's expiry does not read");
    return days;
}

bool certificateNames(const std::string& pem, const std::string& host) {
    const auto certificate = readCertificatePem(pem);
    // IP text is checked against the IP address entries first; X509_check_host with flags 0 then
    // matches DNS names, wildcards included.
    if (X509_check_ip_asc(certificate.get(), host.c_str(), 0) == 1)
        return true;
    return X509_check_host(certificate.get(), host.data(), host.size(), 0, nullptr) == 1;
}

std::vector<std::string> namedHosts(const std::string& pem) {
    const auto certificate = readCertificatePem(pem);
    Owned<GENERAL_NAMES, GENERAL_NAMES_free> names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate.get(), NID_subject_alt_name, nullptr, nullptr)));
    std::vector<std::string> hosts;
    // With no subjectAltName extension names is null and the loop does not run, giving an empty
    // list. Only DNS names and 4- or 16-byte IP addresses are kept.
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type == GEN_DNS) {
            const ASN1_IA5STRING* dns = name->d.dNSName;
            hosts.emplace_back(reinterpret_cast<const char*>(dns->data), size_t(dns->length));
        } else if (name->type == GEN_IPADD) {
            const ASN1_OCTET_STRING* ip = name->d.iPAddress;
            char text[INET6_ADDRSTRLEN] = {};
            const int family = ip->length == 4 ? AF_INET : AF_INET6;
            if ((ip->length == 4 || ip->length == 16) &&
                ::inet_ntop(family, ip->data, text, sizeof text))
                hosts.emplace_back(text);
        }
    }
    return hosts;
}

// Returns false for any failed verification, expiry included; it throws only when the store or
// context cannot be set up.
bool isIssuedBy(const std::string& pem, const std::string& authorityPem) {
    const auto certificate = readCertificatePem(pem);
    const auto authority = readCertificatePem(authorityPem);
    // The store trusts only the given authority, so a chain ending anywhere else fails.
    Owned<X509_STORE, X509_STORE_free> store(X509_STORE_new());
    Owned<X509_STORE_CTX, X509_STORE_CTX_free> context(X509_STORE_CTX_new());
    if (!store || !context || X509_STORE_add_cert(store.get(), authority.get()) != 1 ||
        X509_STORE_CTX_init(context.get(), store.get(), certificate.get(), nullptr) != 1)
        throw std::runtime_error("cannot verify the certificate");
    // The purpose makes verification also require that the certificate is fit for a TLS server.
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    return X509_verify_cert(context.get()) == 1;
}
