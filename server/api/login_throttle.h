#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

// Refuses logins for a shop ID for 10 minutes once 5 attempts failed within 10 minutes,
// whatever the password: a six-digit shop ID and a phone-app password are easy to guess.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxFailures = 5;
    static constexpr auto kWindow = std::chrono::minutes(10);

    bool isLocked(const std::string& shopId, Clock::time_point now);
    void recordFailure(const std::string& shopId, Clock::time_point now);
    void recordSuccess(const std::string& shopId);

private:
    struct State {
        std::deque<Clock::time_point> failures;
        Clock::time_point lockedUntil{};
    };
    std::mutex mutex_;
    std::map<std::string, State> states_;
};
