#pragma once

#include "login_throttle.h"

#include <string>

// The password check behind the app's login and the owner's sign-in, so both share one
// throttle. It takes as long for an unknown shop ID as for a known one: the timing does not
// tell which shops exist. Blocks for about 15 ms.
class ShopLogin {
public:
    enum class Outcome { Accepted, Refused, LockedOut };
    static constexpr const char* kRefusedText = "店铺ID或密码错误";
    static constexpr const char* kLockedOutText = "登录失败次数过多，请10分钟后再试";

    explicit ShopLogin(LoginThrottle& throttle);
    Outcome check(const std::string& shopId, const std::string& password);

private:
    LoginThrottle& throttle_;
    const std::string dummyHash_; // unknown shop IDs are checked against this
};
