#pragma once

#include <string>
#include <string_view>

// One line on standard error for the shop's owner: start, internal errors with their cause,
// lock-outs. Never a password, never anything that goes into a reply.
void logEvent(const std::string& text);

// Text from a client, fit for a log line: control characters and quotes come out escaped, so
// a shop ID cannot forge lines of its own.
std::string printable(std::string_view text);
