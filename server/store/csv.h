#pragma once

#include <optional>
#include <string>
#include <vector>

// CSV as spreadsheets write it: commas, double-quoted fields with "" for a quote.
// Nothing for a line that is not well-formed.
std::optional<std::vector<std::string>> parseCsvLine(const std::string& line);
std::string csvLine(const std::vector<std::string>& fields);

// What files for spreadsheets start with, so that they read the file as UTF-8.
inline constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";
// A text a spreadsheet would run as a formula (=, +, - or @ first), made to show as text by a
// leading apostrophe; plain numbers ("-3") stay numbers.
std::string inertInSpreadsheet(const std::string& text);
// A row of a file that spreadsheets open: RFC 4180 quoting, every cell inert, CR LF at its end.
std::string spreadsheetRow(std::vector<std::string> fields);

// A header row's language: English for scripts (the command line keeps its names), Chinese
// for the owner, who opens the pages' downloads in a spreadsheet.
enum class HeaderNames { English, Chinese };
