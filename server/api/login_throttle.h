#pragma once

#include "store.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// At most 5 password checks per shop ID in any 10 minutes, whatever the password: a six-digit
// shop ID and a phone-app password are easy to guess. A check is reserved before it runs, so
// a burst of logins cannot slip past the count, and the reservations live in the store, so a
// restart does not clear them and every instance on a shared database counts the same
// checks. A right password gives its reservation back: only failures lock a shop out.
class LoginThrottle {
public:
    static constexpr int kMaxChecks = 5;
    static constexpr std::chrono::milliseconds kWindow = std::chrono::minutes(10);

    struct Reservation {
        std::int64_t id;
        bool last; // no check is left in the window after this one
    };

    // Keeps its own connection to the database the URL names.
    explicit LoginThrottle(const std::string& databaseUrl);

    // A check for the shop, or nothing when the shop is locked out.
    std::optional<Reservation> reserve(const std::string& shopId);
    void giveBack(const Reservation& reservation);
    // Read through the throttle's own connection, which serves only password checks.
    std::optional<std::string> passwordHash(const std::string& shopId);

private:
    std::mutex mutex_;
    std::unique_ptr<Store> store_;
};
