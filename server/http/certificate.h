#pragma once

#include <string>
#include <vector>

// A certificate and its key, both PEM.
struct CertificatePair {
    std::string certificatePem;
    std::string keyPem;
};

// What a new certificate says: its common name, the DNS names and IP addresses it answers
// for, whether it may sign others, and its validity in days relative to now.
struct CertificateRequest {
    std::string commonName;
    std::vector<std::string> hosts;
    bool authority = false;
    int notBeforeDays = -1;
    int notAfterDays = 825;
};

// Makes a P-256 certificate, signed by the issuer's key, or by its own key when there is no
// issuer. Throws std::runtime_error when OpenSSL fails or the issuer's PEM does not read.
CertificatePair makeCertificate(const CertificateRequest& request,
                                const CertificatePair* issuer = nullptr);

// A self-signed certificate for the given DNS names and IP addresses (the first name is also
// the subject's common name), valid from notBeforeDays to notAfterDays relative to now.
CertificatePair makeSelfSignedCertificate(const std::vector<std::string>& hosts, int notBeforeDays,
                                          int notAfterDays);
