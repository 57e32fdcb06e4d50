#include "shop_login.h"

#include "event_log.h"
#include "password.h"

ShopLogin::ShopLogin(LoginThrottle& throttle)
    : throttle_(throttle), dummyHash_(hashPassword("no shop has this password hash")) {}

ShopLogin::Outcome ShopLogin::check(const std::string& shopId, const std::string& password) {
    const auto reservation = throttle_.reserve(shopId);
    if (!reservation)
        return Outcome::LockedOut;
    const std::optional<std::string> hash = throttle_.passwordHash(shopId);
    if (!verifyPassword(hash.value_or(dummyHash_), password) || !hash) {
        if (reservation->last)
            logEvent("shop " + printable(shopId) + " locked out: " +
                     std::to_string(LoginThrottle::kMaxChecks) + " failed logins in 10 minutes");
        return Outcome::Refused;
    }
    throttle_.giveBack(*reservation);
    return Outcome::Accepted;
}
