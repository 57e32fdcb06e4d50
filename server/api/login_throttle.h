#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

// At most 5 password checks per shop ID in any 10 minutes, whatever the password: a six-digit
// shop ID and a phone-app password are easy to guess. A check is reserved before it runs, so
// a burst of logins cannot slip past the count, and the reservations live in the service's
// SQLite file, so a restart does not clear them. A right password gives its reservation back:
// only failures lock a shop out.
class LoginThrottle {
public:
    static constexpr int kMaxChecks = 5;
    static constexpr std::chrono::milliseconds kWindow = std::chrono::minutes(10);

    struct Reservation {
        std::int64_t id;
        bool last; // no check is left in the window after this one
    };

    explicit LoginThrottle(const std::string& databasePath);
    ~LoginThrottle();
    LoginThrottle(const LoginThrottle&) = delete;
    LoginThrottle& operator=(const LoginThrottle&) = delete;

    // A check for the shop, or nothing when the shop is locked out.
    std::optional<Reservation> reserve(const std::string& shopId);
    void giveBack(const Reservation& reservation);

private:
    void execute(const char* sql);
    std::int64_t countChecks(const std::string& shopId, std::int64_t since);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};
