/*
 * Writes timestamped lines to standard error under one mutex, so lines from different threads do
 * not interleave. Repeating texts are throttled through a small map holding, per text, when it was
 * last written and how many copies were dropped since. printable quotes client text and
 * hex-escapes control bytes, quotes and backslashes.
 */
#include "event_log.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

void logEvent(const std::string& text) {
    static std::mutex mutex;
    const std::time_t now = std::time(nullptr);
    // gmtime_r fills this local tm, so threads do not share the static result that std::gmtime
    // returns.
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const std::string line = "pelmora-shop-service: " + std::string(stamp) + " " + text + "\n";
    // Only the write and flush are locked; the line is built before the lock is taken.
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void logRepeatable(const std::string& text, std::chrono::steady_clock::time_point now) {
    struct Seen {
        std::chrono::steady_clock::time_point written;
        long long leftOut = 0;
    };
    constexpr size_t kTextsRemembered = 64;
    static std::mutex mutex;
    static std::map<std::string, Seen> seen;
    long long leftOut = 0;
    {
        std::lock_guard lock(mutex);
        const auto found = seen.find(text);
        // Within kRepeatQuiet of the last written copy, the text is only counted.
        if (found != seen.end() && now - found->second.written < kRepeatQuiet) {
            ++found->second.leftOut;
            return;
        }
        // After the quiet time the dropped count is carried into the new line and reset: 7 repeats
        // within 10 s give one later line ending "(and 7 more like it)".
        if (found != seen.end())
            leftOut = found->second.leftOut;
        else if (seen.size() >= kTextsRemembered)
            seen.clear(); // many different failures: each is worth its line
        seen[text] = {now, 0};
    }
    // logEvent runs after this function's lock is released, so the two mutexes are never held
    // together.
    logEvent(leftOut ? text + " (and " + std::to_string(leftOut) + " more like it)" : text);
}

std::string printable(std::string_view text) {
    std::string shown = "\"";
    for (const unsigned char byte : text) {
        if (byte < 0x20 || byte == 0x7F || byte == '"' || byte == '\\') {
            char escaped[8];
            // A newline becomes \x0a and a quote \x22; bytes from 0x80 up pass through unchanged,
            // so UTF-8 text stays readable.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += char(byte);
        }
    }
    return shown + "\"";
}
