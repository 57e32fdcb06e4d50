#include "tls_trust.h"

// The back end reads the system's store itself.
std::shared_ptr<const TrustAnchors> loadTrustAnchors(const QByteArray&) {
    return {};
}

// With a blob, Schannel trusts the blob alone. The bundle path libcurl reports is the one its
// build took from the build host; on Windows it names a folder on the current drive that any
// user may create, so nothing is read from it: the till file's CA is the service's anchor.
bool TlsTrust::apply(CURL* easy) {
    const QByteArray& pem = settings_.extraCertificatesPem;
    return pem.isEmpty() || applyTrustBlob(easy, pem, BlobOf::ExtraOnly);
}
