#pragma once

#include <string>
#include <vector>

// A self-signed certificate and its key, both PEM.
struct CertificatePair {
    std::string certificatePem;
    std::string keyPem;
};

// Makes a self-signed P-256 certificate for the given DNS names and IP addresses (the first
// name is also the subject's common name), valid from notBeforeDays to notAfterDays
// relative to now. Throws std::runtime_error when OpenSSL fails.
CertificatePair makeSelfSignedCertificate(const std::vector<std::string>& hosts, int notBeforeDays,
                                          int notAfterDays);
