#pragma once

#include <optional>
#include <string>

// The store keeps times in UTC (ISO 8601); people read and ask in their local time.

// "2026-03-01T04:05:06.789Z" as local time with its offset, e.g. "2026-03-01 12:05:06+08:00".
// A text that is no such time comes back as it is.
std::string localTimeText(const std::string& utcIso);

// The UTC time (ISO 8601) at which the local day DATE (YYYY-MM-DD) begins; with dayAfter, at
// which the day after it begins. Nothing for a text that is no date.
std::optional<std::string> utcStartOfLocalDay(const std::string& date, bool dayAfter = false);

// Today's local date, YYYY-MM-DD.
std::string localDateToday();

// The local date that many days after DATE (before it, when negative); nothing for a text
// that is no date.
std::optional<std::string> shiftedDate(const std::string& date, int days);
