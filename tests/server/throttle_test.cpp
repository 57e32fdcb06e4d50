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
    int checked = 0;
    int lockedOut = 0;
    for (const auto& reply : replies) {
        checked += reply == kWrong;
        lockedOut += reply == kLockedOut;
    }
    EXPECT_LE(checked, 5);
    EXPECT_EQ(checked + lockedOut, 20);
    EXPECT_EQ(login("secret"), kLockedOut);

    service.reset();
    service = std::make_unique<ServiceProcess>(data, port);
    EXPECT_EQ(login("secret"), kLockedOut);
    service.reset();
    std::filesystem::remove_all(data.path);
}

} // namespace
