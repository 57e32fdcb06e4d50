// The trust store made ahead of the first connection holds the certificates libcurl would read
// itself (its system bundle) and the till file's extra ones, and no others.
#include "scripted_server.h"
#include "tls_trust_openssl.h"

#include <QFile>

#include <memory>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>

namespace {

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Reads PEM certificates one after another until the reader finds no more. Each one goes into a
// unique_ptr that frees it, and an empty or unparsable text gives an empty list.
std::vector<Certificate> readCertificates(const QByteArray& pem) {
    std::vector<Certificate> certificates;
    BIO* text = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    while (X509* certificate = PEM_read_bio_X509(text, nullptr, nullptr, nullptr))
        certificates.emplace_back(certificate, &X509_free);
    BIO_free(text);
    return certificates;
}

// Asks a fresh easy handle for libcurl's default CA file. The result is empty when libcurl reports
// no path or the file can't be read, and the test then fails its non-empty check.
QByteArray libcurlsBundle() {
    CURL* easy = curl_easy_init();
    char* path = nullptr;
    QByteArray bundle;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &path) == CURLE_OK && path) {
        QFile file(QString::fromLocal8Bit(path));
        if (file.open(QIODevice::ReadOnly))
            bundle = file.readAll();
    }
    curl_easy_cleanup(easy);
    return bundle;
}

// Scans the store's objects one by one. Objects that are not certificates give null and are
// skipped, and an X509_cmp result of 0 means the same certificate.
bool holds(const TrustAnchors& anchors, X509* certificate) {
    const STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(anchors.store);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
        X509* held = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
        if (held && X509_cmp(held, certificate) == 0)
            return true;
    }
    return false;
}

TEST(TrustAnchorsTest, HoldTheSystemsCertificatesAndTheTillFilesOnly) {
    ScriptedServer server(ScriptedServer::answering(
        [](const RecordedRequest&) { return ScriptedServer::Reply(200, "{}"); }));
    const std::vector<Certificate> system = readCertificates(libcurlsBundle());
    const std::vector<Certificate> extra = readCertificates(server.certificatePem());
    ASSERT_FALSE(system.empty());
    ASSERT_EQ(extra.size(), 1u);

    struct Case {
        const char* name;
        QByteArray extraPem;
        bool holdsExtra;
    };
    // Both cases must hold every certificate from the system bundle. Only the case given the
    // server's PEM may also hold that server's single certificate.
    for (const Case& c : {Case{"no extra certificate", QByteArray(), false},
                          Case{"the till file's", server.certificatePem(), true}}) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<const TrustAnchors> anchors = loadTrustAnchors(c.extraPem);
        ASSERT_TRUE(anchors);
        for (const Certificate& certificate : system)
            EXPECT_TRUE(holds(*anchors, certificate.get()));
        EXPECT_EQ(holds(*anchors, extra.front().get()), c.holdsExtra);
    }
}

} // namespace
