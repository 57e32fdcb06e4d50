#include "login_throttle.h"

bool LoginThrottle::isLocked(const std::string& shopId, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto found = states_.find(shopId);
    return found != states_.end() && now < found->second.lockedUntil;
}

void LoginThrottle::recordFailure(const std::string& shopId, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    State& state = states_[shopId];
    while (!state.failures.empty() && now - state.failures.front() >= kWindow)
        state.failures.pop_front();
    state.failures.push_back(now);
    if (int(state.failures.size()) >= kMaxFailures) {
        state.lockedUntil = now + kWindow;
        state.failures.clear();
    }
}

void LoginThrottle::recordSuccess(const std::string& shopId) {
    std::lock_guard lock(mutex_);
    states_.erase(shopId);
}
