/*
 * Creates X.509 certificates and P-256 keys with OpenSSL and turns PEM text back into owned
 * handles. makeCertificate builds a fresh key, then sets the serial, validity, subject and issuer.
 * It adds extensions according to three things: whether the request is an authority, whether it
 * has hosts, and whether an issuer is given. It signs with the issuer's key or with its own, and
 * returns certificate and key as PEM. Every OpenSSL failure goes through check and becomes a
 * std::runtime_error that starts with "certificate: ".
 */
#include "certificate.h"

#include "openssl_handles.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("certificate: ") + what);
}

// The writer must return 1. The memory BIO's buffer is copied into the string before the BIO is
// freed at the end of the scope.
std::string pemOf(const std::function<int(BIO*)>& write) {
    Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    check(bio && write(bio.get()) == 1, "PEM output");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

// The 16-byte buffer fits either an IPv4 (4 bytes) or an IPv6 (16 bytes) address; only the parse
// result is used.
bool isIpAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

std::string alternativeNamesOf(const std::vector<std::string>& hosts) {
    std::string names;
    for (const std::string& host : hosts) {
        if (!names.empty())
            names += ',';
        names.append(isIpAddress(host) ? "IP:" : "DNS:").append(host);
    }
    return names;
}

} // namespace

Owned<X509, X509_free> readCertificatePem(const std::string& pem) {
    Owned<BIO, BIO_free_all> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Owned<X509, X509_free> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(certificate != nullptr, "no PEM certificate");
    return certificate;
}

Owned<EVP_PKEY, EVP_PKEY_free> readKeyPem(const std::string& pem) {
    Owned<BIO, BIO_free_all> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Owned<EVP_PKEY, EVP_PKEY_free> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "no PEM private key");
    return key;
}

CertificatePair makeCertificate(const CertificateRequest& request, const CertificatePair* issuer) {
    // Each call makes a new key pair; the issuer's key is used only to sign.
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    Owned<X509, X509_free> issuerCertificate;
    Owned<EVP_PKEY, EVP_PKEY_free> issuerKey;
    if (issuer) {
        issuerCertificate = readCertificatePem(issuer->certificatePem);
        issuerKey = readKeyPem(issuer->keyPem);
    }

    Owned<X509, X509_free> certificate(X509_new());
    check(certificate != nullptr, "allocation");
    // The version field is zero-based, so 2 means X.509 v3, the version that carries extensions.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit of 16 random bytes keeps the serial a positive integer.
    serial[0] &= 0x7F;
    Owned<BIGNUM, BN_free> serialNumber(BN_bin2bn(serial, sizeof serial, nullptr));
    BN_to_ASN1_INTEGER(serialNumber.get(), X509_get_serialNumber(certificate.get()));
    // The days are converted to seconds from now: the default notBeforeDays of -1 starts validity
    // one day before the certificate is made.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), long(request.notBeforeDays) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), long(request.notAfterDays) * 86400);
    X509_set_pubkey(certificate.get(), key.get());

    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(request.commonName.c_str()),
                               -1, -1, 0);
    // A self-signed certificate uses its own subject as issuer name and as extension context; an
    // issued one uses the issuer's.
    X509* signer = issuer ? issuerCertificate.get() : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));

    std::vector<std::pair<int, std::string>> extensions = {
        {NID_basic_constraints, request.authority ? "critical,CA:TRUE" : "critical,CA:FALSE"},
        {NID_subject_key_identifier, "hash"},
    };
    if (issuer)
        extensions.emplace_back(NID_authority_key_identifier, "keyid:always");
    if (!request.hosts.empty())
        extensions.emplace_back(NID_subject_alt_name, alternativeNamesOf(request.hosts));
    // A self-signed server certificate is its own trust anchor, so it also signs; a CA's
    // certificate signs and serves no one; a certificate a CA issued only serves.
    if (request.authority)
        extensions.emplace_back(NID_key_usage, issuer || request.hosts.empty()
                                                   ? "critical,keyCertSign,cRLSign"
                                                   : "critical,digitalSignature,keyCertSign");
    else
        extensions.emplace_back(NID_key_usage, "critical,digitalSignature");
    if (!request.hosts.empty())
        extensions.emplace_back(NID_ext_key_usage, "serverAuth");
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context supplies the signer and the subject for "hash" and "keyid". The public key must
    // already be set above, since the subject key identifier is computed from it.
    X509V3_set_ctx(&context, signer, certificate.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : extensions) {
        Owned<X509_EXTENSION, X509_EXTENSION_free> extension(
            X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
        check(extension && X509_add_ext(certificate.get(), extension.get(), -1) == 1, "extension");
    }
    check(X509_sign(certificate.get(), issuer ? issuerKey.get() : key.get(), EVP_sha256()) > 0,
          "signing");

    // Both lambdas run before this function returns, so their references to certificate and key
    // stay valid.
    return {pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); }),
            pemOf([&](BIO* bio) {
                return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr,
                                                nullptr);
            })};
}

CertificatePair makeSelfSignedCertificate(const std::vector<std::string>& hosts, int notBeforeDays,
                                          int notAfterDays) {
    // The check comes first because hosts.front() on an empty vector is undefined.
    check(!hosts.empty(), "no host");
    return makeCertificate({hosts.front(), hosts, true, notBeforeDays, notAfterDays});
}
