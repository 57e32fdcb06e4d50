#include "event_log.h"

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The lines the work writes to standard error, without their prefix and time.
std::vector<std::string> linesLoggedBy(const std::function<void()>& work) {
    std::fflush(stderr);
    std::FILE* captured = std::tmpfile();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(captured), STDERR_FILENO);
    work();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::rewind(captured);
    std::vector<std::string> lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, captured)) {
        std::string line = buffer;
        // "pelmora-shop-service: 2026-03-01T04:05:06Z text\n"
        lines.push_back(line.substr(line.find("Z ") + 2, line.size() - line.find("Z ") - 3));
    }
    std::fclose(captured);
    return lines;
}

// A full disk fails every request; the log says so once in a while, with a count, instead of
// once per request.
TEST(EventLog, ARepeatedFailureIsWrittenOnceInItsQuietTimeThenWithACount) {
    const std::string full = "internal error on /app/goods/add: store: database or disk is full";
    const auto start = std::chrono::steady_clock::now();
    const auto lines = linesLoggedBy([&] {
        for (int i = 0; i < 1000; ++i)
            logRepeatable(full, start + std::chrono::milliseconds(i));
        logRepeatable("internal error on /sh/code/search: store: disk I/O error", start);
        logRepeatable(full, start + kRepeatQuiet + std::chrono::seconds(1));
        logRepeatable(full, start + kRepeatQuiet + std::chrono::seconds(2));
    });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         full,
                         "internal error on /sh/code/search: store: disk I/O error",
                         full + " (and 999 more like it)",
                     }));
}

} // namespace
