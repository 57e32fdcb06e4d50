/*
 * Hashes passwords as libsodium Argon2id strings at a fixed cost. Verification reads the cost and
 * salt from the stored string itself.
 */
#include "password.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr unsigned long long kPasses = 2;
constexpr size_t kMemoryBytes = 19u * 1024 * 1024;

void initialiseSodium() {
    // The static initialiser calls sodium_init once; later calls only check its remembered result.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium cannot be initialised");
}

} // namespace

std::string hashPassword(const std::string& password) {
    initialiseSodium();
    char hash[crypto_pwhash_STRBYTES];
    const unsigned long long passes =
        std::max<unsigned long long>(kPasses, crypto_pwhash_OPSLIMIT_MIN);
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), passes, kMemoryBytes,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    // The hash is a NUL-terminated string, converted up to its terminator.
    return hash;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
    initialiseSodium();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}
