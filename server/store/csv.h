#pragma once

#include <optional>
#include <string>
#include <vector>

// CSV as spreadsheets write it: commas, double-quoted fields with "" for a quote.
// Nothing for a line that is not well-formed.
std::optional<std::vector<std::string>> parseCsvLine(const std::string& line);
std::string csvLine(const std::vector<std::string>& fields);
