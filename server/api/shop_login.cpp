/*
 * Runs password checks on a pool of half the hardware threads at lowered priority, admitting each
 * check only while the total under way and the client address's share stay under their caps. check
 * admits the check, posts checkNow to the pool, then frees the slot before calling done;
 * checkAndWait wraps check in a promise. checkNow takes a throttle reservation first and verifies
 * some hash every time.
 */
#include "shop_login.h"

#include "event_log.h"
#include "password.h"
#include "thread_priority.h"

#include <boost/asio/post.hpp>

#include <future>
#include <thread>

namespace {

// Half the hardware threads, at least one: 8 gives 4, and a report of 0 or 1 gives 1.
int checkThreads() {
    return int(std::max(1u, std::thread::hardware_concurrency() / 2));
}

} // namespace

ShopLogin::ShopLogin(LoginThrottle& throttle)
    : throttle_(throttle), dummyHash_(hashPassword("no shop has this password hash")),
      threads_(checkThreads()), pool_(size_t(threads_)) {}

ShopLogin::~ShopLogin() {
    pool_.join();
}

bool ShopLogin::admit(const std::string& client) {
    std::lock_guard lock(mutex_);
    // operator[] adds an entry at 0; a refused address that had none is erased again, so the map
    // holds only addresses with checks under way.
    int& ofAddress = perAddress_[client];
    if (underWay_ >= threads_ + kWaitingChecks || ofAddress >= kChecksPerAddress) {
        if (ofAddress == 0)
            perAddress_.erase(client);
        return false;
    }
    ++underWay_;
    ++ofAddress;
    return true;
}

void ShopLogin::release(const std::string& client) {
    std::lock_guard lock(mutex_);
    --underWay_;
    if (--perAddress_[client] == 0)
        perAddress_.erase(client);
}

void ShopLogin::check(const std::string& shopId, const std::string& password,
                      const std::string& client, std::function<void(Outcome)> done) {
    if (!admit(client))
        return done(Outcome::Busy);
    boost::asio::post(pool_, [this, shopId, password, client, done = std::move(done)] {
        lowerThisThreadsPriority();
        // A store that fails is logged; the client hears what it would at any other time that
        // the check could not run, and may try again.
        Outcome outcome = Outcome::Busy;
        try {
            outcome = checkNow(shopId, password);
        } catch (const std::exception& error) {
            logRepeatable(std::string("internal error in a password check: ") + error.what());
        }
        // The slot is freed before done runs, so done may start another check from the same
        // address.
        release(client);
        done(outcome);
    });
}

ShopLogin::Outcome ShopLogin::checkAndWait(const std::string& shopId, const std::string& password,
                                           const std::string& client) {
    auto outcome = std::make_shared<std::promise<Outcome>>();
    auto future = outcome->get_future();
    // The shared_ptr keeps the callback copyable for std::function; on Busy the value is set
    // before get is reached.
    check(shopId, password, client, [outcome](Outcome got) { outcome->set_value(got); });
    return future.get();
}

ShopLogin::Outcome ShopLogin::checkNow(const std::string& shopId, const std::string& password) {
    const auto reservation = throttle_.reserve(shopId);
    if (!reservation)
        return Outcome::LockedOut;
    const std::optional<std::string> hash = throttle_.passwordHash(shopId);
    // The hash is verified before !hash is tested, so an unknown shop still pays for a full check
    // against dummyHash_.
    if (!verifyPassword(hash.value_or(dummyHash_), password) || !hash) {
        if (reservation->last)
            logEvent("shop " + printable(shopId) + " locked out: " +
                     std::to_string(LoginThrottle::kMaxChecks) + " failed logins in 10 minutes");
        return Outcome::Refused;
    }
    // Only an accepted login gives its reservation back; a refused one keeps counting towards the
    // lockout.
    throttle_.giveBack(*reservation);
    return Outcome::Accepted;
}
