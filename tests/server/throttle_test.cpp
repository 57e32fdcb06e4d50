// The login throttle against a burst of concurrent guesses and across a restart.
#include "service_process.h"
#include "tls_client.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char* const kWrong = R"({"success":false,"message":"店铺ID或密码错误"})";
const char* const kLockedOut = R"({"success":false,"message":"登录失败次数过多，请10分钟后再试"})";
const char* const kBusy = R"({"success":false,"message":"登录的人太多，请稍后再试"})";

TEST(LoginThrottle, ABurstOfGuessesGetsFiveChecksAndTheLockSurvivesARestart) {
    const DataDir data = freshData();
    const int port = freePort();
    const TlsClientContext client(data.certificatePath());
    auto service = std::make_unique<ServiceProcess>(data, port);
    const auto login = [&](const char* password) {
        return postOnce(client, port, "/app/shop/login",
                        std::string(R"({"shopid":"100001","password":")") + password + R"("})")
            .body;
    };

    std::vector<std::string> replies(20);
    std::vector<std::thread> guesses;
    for (size_t i = 0; i < replies.size(); ++i)
        guesses.emplace_back([&, i] { replies[i] = login("guess"); });
    for (auto& guess : guesses)
        guess.join();
    int checked = 0, lockedOut = 0, busy = 0;
    for (const auto& reply : replies) {
        checked += reply == kWrong;
        lockedOut += reply == kLockedOut;
        busy += reply == kBusy;
    }
    // One address has a few checks under way at a time; the rest of its burst is told to wait.
    EXPECT_LE(checked, 5);
    EXPECT_GE(checked + lockedOut, 4);
    EXPECT_EQ(checked + lockedOut + busy, 20);
    while (checked < 5 && login("guess") == kWrong)
        ++checked;
    EXPECT_EQ(checked, 5);
    EXPECT_EQ(login("secret"), kLockedOut);

    service.reset();
    service = std::make_unique<ServiceProcess>(data, port);
    EXPECT_EQ(login("secret"), kLockedOut);
    service.reset();
    std::filesystem::remove_all(data.path);
}

// Password checks wait in a short line of their own: one address's flood of logins is told
// at once to come back, and each of the others is checked.
TEST(LoginThrottle, AFloodOfLoginsFromOneAddressIsPartlyToldToWait) {
    const DataDir data = freshData();
    const int port = freePort();
    const TlsClientContext client(data.certificatePath());
    ServiceProcess service(data, port);
    std::vector<std::string> replies(60);
    std::vector<std::thread> logins;
    for (size_t i = 0; i < replies.size(); ++i)
        logins.emplace_back([&, i] {
            replies[i] =
                postOnce(client, port, "/app/shop/login",
                         R"({"shopid":"unknown-)" + std::to_string(i) + R"(","password":"x"})")
                    .body;
        });
    for (auto& login : logins)
        login.join();
    int checked = 0, busy = 0;
    for (const auto& reply : replies) {
        checked += reply == kWrong;
        busy += reply == kBusy;
    }
    EXPECT_GT(busy, 0);
    EXPECT_GE(checked, 4);
    EXPECT_EQ(checked + busy, 60);
    std::filesystem::remove_all(data.path);
}

} // namespace
