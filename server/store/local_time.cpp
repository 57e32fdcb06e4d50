/*
 * Converts between the store's UTC ISO 8601 text and local calendar dates and times. It uses
 * timegm, mktime, localtime_r and gmtime_r, so every result follows the process's time zone. Texts
 * that are not a date or time come back unchanged or as nothing, never as an exception.
 */
#include "local_time.h"

#include <cctype>
#include <cstdio>
#include <ctime>

std::string localTimeText(const std::string& utcIso) {
    std::tm utc{};
    // Only the first six numbers are read, so fractions and the trailing Z are ignored; a text
    // that does not start with a date and time is returned unchanged.
    if (std::sscanf(utcIso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec) != 6)
        return utcIso;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    // timegm reads the fields as UTC; localtime_r then gives local fields, with the offset that %z
    // prints.
    const std::time_t when = ::timegm(&utc);
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S%z", &local);
    // strftime writes +0800; ISO 8601 and spreadsheets read +08:00.
    if (length < 5)
        return utcIso;
    const std::string written(text, length);
    // For example, "2026-03-01 12:05:06+0800" has length 24: "2026-03-01 12:05:06+08" and "00" are
    // joined with a colon.
    return written.substr(0, length - 2) + ":" + written.substr(length - 2);
}

std::optional<std::string> utcStartOfLocalDay(const std::string& date, bool dayAfter) {
    if (date.size() != 10)
        return std::nullopt;
    for (size_t i = 0; i < date.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        // Exactly YYYY-MM-DD digits are demanded, so the stoi calls below cannot throw.
        if (dash ? date[i] != '-' : !std::isdigit(static_cast<unsigned char>(date[i])))
            return std::nullopt;
    }
    const int year = std::stoi(date.substr(0, 4));
    const int month = std::stoi(date.substr(5, 2));
    const int day = std::stoi(date.substr(8, 2));
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // With -1, mktime decides whether daylight saving applies at that local midnight.
    local.tm_isdst = -1;
    std::tm asked = local;
    std::time_t when = std::mktime(&local);
    // mktime carries 2026-02-30 over into March; such a date does not exist.
    if (when == -1 || local.tm_mday != asked.tm_mday || local.tm_mon != asked.tm_mon)
        return std::nullopt;
    if (dayAfter) {
        // The day is added to asked, the untouched request, and mktime normalises it: 2026-02-28
        // plus one becomes 2026-03-01.
        asked.tm_mday += 1;
        when = std::mktime(&asked);
    }
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
    return std::string(text);
}

std::string localDateToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::optional<std::string> shiftedDate(const std::string& date, int days) {
    // Reuses utcStartOfLocalDay as the check, so days such as 2026-02-30 are refused here too.
    if (!utcStartOfLocalDay(date))
        return std::nullopt;
    std::tm day{};
    day.tm_year = std::stoi(date.substr(0, 4)) - 1900;
    day.tm_mon = std::stoi(date.substr(5, 2)) - 1;
    day.tm_mday = std::stoi(date.substr(8, 2)) + days;
    day.tm_hour = 12; // clear of any daylight-saving change at midnight
    day.tm_isdst = -1;
    // mktime normalises the fields in place: 2026-03-01 shifted by -1 gives tm_mday 0, which it
    // rewrites to 2026-02-28.
    std::mktime(&day);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &day);
    return std::string(text);
}
