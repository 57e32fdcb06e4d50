/*
 * Serialises every throttle call on one mutex over the throttle's own store connection. reserve
 * has the store record a check within the last ten minutes, and giveBack removes that check again.
 */
#include "login_throttle.h"

namespace {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

LoginThrottle::LoginThrottle(const std::string& databaseUrl) : store_(openStore(databaseUrl)) {}

std::optional<LoginThrottle::Reservation> LoginThrottle::reserve(const std::string& shopId) {
    std::lock_guard lock(mutex_);
    const std::int64_t now = nowMs();
    // The window starts ten minutes before now, in milliseconds since the epoch; the store gives
    // nothing when the shop has no check left.
    const auto check = store_->reserveLoginCheck(shopId, now, now - kWindow.count(), kMaxChecks);
    if (!check)
        return std::nullopt;
    // When the count taken equals kMaxChecks, this reservation used the window's final check.
    return Reservation{check->id, check->taken == kMaxChecks};
}

std::optional<std::string> LoginThrottle::passwordHash(const std::string& shopId) {
    std::lock_guard lock(mutex_);
    return store_->passwordHash(shopId);
}

void LoginThrottle::giveBack(const Reservation& reservation) {
    std::lock_guard lock(mutex_);
    store_->giveBackLoginCheck(reservation.id);
}
