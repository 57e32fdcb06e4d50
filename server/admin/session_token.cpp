/*
 * Makes and handles sign-in secrets with libsodium. A fresh token is 32 random bytes written as 64
 * hex characters, and what is meant to be stored is its hex SHA-256. A returning token is picked
 * out of the Cookie header by name, and secrets are compared with sodium_memcmp.
 */
#include "session_token.h"

#include <sodium.h>

#include <stdexcept>
#include <string_view>

namespace {

std::string hex(const unsigned char* bytes, size_t size) {
    // sodium_bin2hex writes a terminating NUL, so the buffer holds one extra byte that is popped
    // afterwards: 32 bytes give 65 characters, then 64.
    std::string text(size * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes, size);
    text.pop_back();
    return text;
}

} // namespace

std::string randomToken() {
    // A negative result means libsodium could not initialise, and no token is made.
    if (sodium_init() < 0)
        throw std::runtime_error("no source of random numbers");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return hex(bytes, sizeof bytes);
}

std::string tokenHash(const std::string& token) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
    return hex(digest, sizeof digest);
}

std::string cookieValue(const std::string& cookieHeader, const std::string& name) {
    std::string_view rest = cookieHeader;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        std::string_view pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        // The name must be followed directly by '=', so a cookie named sid does not match sidx=1
        // or a bare sid; "sid=" gives an empty value, and the first matching pair wins.
        if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 &&
            pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
    }
    return {};
}

bool sameSecret(const std::string& a, const std::string& b) {
    // Different lengths return false at once; only texts of equal length are compared in constant
    // time.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}
