/*
 * Hands libcurl one CA bundle held in memory; with SystemBundleFirst, the default bundle file
 * libcurl reports goes first, joined by a newline.
 */
#include "tls_trust.h"

#include <QFile>
#include <QString>

bool applyTrustBlob(CURL* easy, const QByteArray& extraCertificatesPem, BlobOf contents) {
    QByteArray bundle;
    char* systemBundle = nullptr;
    if (contents == BlobOf::SystemBundleFirst &&
        curl_easy_getinfo(easy, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle) {
        QFile file(QString::fromLocal8Bit(systemBundle));
        if (file.open(QIODevice::ReadOnly))
            bundle = file.readAll() + '\n';
    }
    bundle += extraCertificatesPem;
    // CURL_BLOB_COPY makes libcurl keep its own copy, so the local bundle may go away when the
    // function returns.
    curl_blob blob{bundle.data(), static_cast<size_t>(bundle.size()), CURL_BLOB_COPY};
    return curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
}
