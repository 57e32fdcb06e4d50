#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

// OpenSSL objects owned the C++ way: freed with their own function.
// (A named deleter, not a lambda: a lambda's type differs in every file that includes this.)
template <auto Free> struct FreedWith {
    template <typename T> void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, FreedWith<Free>>;

// The first certificate or private key in a PEM text; throws std::runtime_error when there
// is none.
Owned<X509, X509_free> readCertificatePem(const std::string& pem);
Owned<EVP_PKEY, EVP_PKEY_free> readKeyPem(const std::string& pem);
