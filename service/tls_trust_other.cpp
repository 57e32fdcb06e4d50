#include "tls_trust.h"

bool TlsTrust::apply(CURL* easy) {
    return pem_.isEmpty() || applyTrustBlob(easy, pem_);
}
