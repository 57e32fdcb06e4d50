#include "tls_trust.h"

// The back end reads the system's store itself.
std::shared_ptr<const TrustAnchors> loadTrustAnchors(const QByteArray&) {
    return {};
}

bool TlsTrust::apply(CURL* easy) {
    const QByteArray& pem = settings_.extraCertificatesPem;
    return pem.isEmpty() || applyTrustBlob(easy, pem);
}
