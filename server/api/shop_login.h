#pragma once

#include "login_throttle.h"

#include <boost/asio/thread_pool.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <string>

// The password check behind the app's login and the owner's sign-in, so both share one
// throttle. It takes as long for an unknown shop ID as for a known one: the timing does not
// tell which shops exist.
//
// A check (Argon2id, about 15 ms of a core) runs on threads of its own at a low priority, so
// a flood of logins never stands in line ahead of lookups and records, nor takes their CPU.
// Checks wait in a short queue; when it is full, or the client's address has its share of
// checks under way, a login is answered at once as busy instead of waiting.
class ShopLogin {
public:
    enum class Outcome { Accepted, Refused, LockedOut, Busy };
    static constexpr const char* kRefusedText = "店铺ID或密码错误";
    static constexpr const char* kLockedOutText = "登录失败次数过多，请10分钟后再试";
    static constexpr const char* kBusyText = "登录的人太多，请稍后再试";
    static constexpr int kWaitingChecks = 32;   // beside the ones running
    static constexpr int kChecksPerAddress = 4; // running or waiting

    explicit ShopLogin(LoginThrottle& throttle);
    ~ShopLogin(); // finishes the checks under way

    // Runs the check for a client at the address; `done` is called on a check's thread, or
    // at once with Busy. A check that the store fails is logged and answered as Busy.
    void check(const std::string& shopId, const std::string& password, const std::string& client,
               std::function<void(Outcome)> done);
    // The same, waiting for the outcome: for a caller on a thread that may block.
    Outcome checkAndWait(const std::string& shopId, const std::string& password,
                         const std::string& client);

private:
    Outcome checkNow(const std::string& shopId, const std::string& password);
    bool admit(const std::string& client);
    void release(const std::string& client);

    LoginThrottle& throttle_;
    const std::string dummyHash_; // unknown shop IDs are checked against this
    const int threads_;
    std::mutex mutex_;
    int underWay_ = 0;
    std::map<std::string, int> perAddress_;
    boost::asio::thread_pool pool_;
};
