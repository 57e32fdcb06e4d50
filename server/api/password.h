#pragma once

#include <string>

// Argon2id hashes (libsodium), at least 19 MiB of memory and 2 passes per hash.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);
