#pragma once

#include <boost/asio/ssl/context.hpp>

#include <string>

// The service's TLS: 1.2 and 1.3 only; with 1.2, only forward-secret AEAD suites (ECDHE with
// AES-GCM or ChaCha20-Poly1305), whatever certificate the owner supplies. Throws
// std::runtime_error when the certificate or key cannot be loaded.
boost::asio::ssl::context serverTls(const std::string& certificatePath, const std::string& keyPath);
