#pragma once

#include "certificate.h"

#include <string>
#include <vector>

// The shop's own certificate authority: it signs the service's certificate, and the tills
// and the owner's browsers trust it once, so that a new server certificate (another name,
// a renewal) needs nothing new on their side.

// A new CA for this service, valid 20 years; it signs only certificates.
CertificatePair makeShopAuthority(const std::string& commonName);
// A server certificate for the hosts (DNS names and IP addresses), signed by the CA.
CertificatePair issueServerCertificate(const CertificatePair& authority,
                                       const std::vector<std::string>& hosts);

// localhost, 127.0.0.1, ::1 and this machine's host name: what every server certificate of
// the service names, before the names the owner adds.
std::vector<std::string> localServerNames();

// Facts about the first certificate in a PEM text; each throws std::runtime_error when
// the text holds no certificate.
// SHA-256 of the DER form, as colon-separated upper-case hex pairs (what browsers show).
std::string sha256Fingerprint(const std::string& pem);
// Whole days until it expires (negative once it has).
int daysLeft(const std::string& pem);
// True when its names cover the host (a DNS name or an IP address).
bool certificateNames(const std::string& pem, const std::string& host);
// The DNS names and IP addresses it names, in its order.
std::vector<std::string> namedHosts(const std::string& pem);
// True when the authority's certificate verifies it for a TLS server.
bool isIssuedBy(const std::string& pem, const std::string& authorityPem);
