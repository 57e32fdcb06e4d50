#pragma once

#include <chrono>
#include <string>
#include <string_view>

// One line on standard error for the shop's owner: start, internal errors with their cause,
// lock-outs. Never a password, never anything that goes into a reply.
void logEvent(const std::string& text);

// For failures that can repeat with every request (a full disk, say): the same text is written
// at most once in kRepeatQuiet; the next time after that, the line says how many like it were
// left out meanwhile, so a log cannot fill the disk faster than the records did.
inline constexpr std::chrono::seconds kRepeatQuiet{10};
void logRepeatable(const std::string& text,
                   std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Text from a client, fit for a log line: control characters and quotes come out escaped, so
// a shop ID cannot forge lines of its own.
std::string printable(std::string_view text);
