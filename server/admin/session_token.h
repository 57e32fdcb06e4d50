#pragma once

#include <string>

// Secrets of the owner's sign-in: 256 random bits as hex, and the SHA-256 (hex) under which a
// session token is kept, so the database alone holds nothing to sign in with.
std::string randomToken();
std::string tokenHash(const std::string& token);

// The value of the named cookie in a Cookie header; empty when it is not there.
std::string cookieValue(const std::string& cookieHeader, const std::string& name);

// Compares secrets in a time that does not depend on where they differ.
bool sameSecret(const std::string& a, const std::string& b);
