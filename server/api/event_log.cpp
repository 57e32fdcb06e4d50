#include "event_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

void logEvent(const std::string& text) {
    static std::mutex mutex;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const std::string line = "pelmora-shop-service: " + std::string(stamp) + " " + text + "\n";
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string printable(std::string_view text) {
    std::string shown = "\"";
    for (const unsigned char byte : text) {
        if (byte < 0x20 || byte == 0x7F || byte == '"' || byte == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += char(byte);
        }
    }
    return shown + "\"";
}
