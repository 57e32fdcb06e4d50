#pragma once

#include "store.h"
#include "text_encoding.h"

#include <array>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What can be wrong with a catalogue line.
enum class CatalogProblem {
    NotText,
    BadHeader,
    NotFourFields,
    ExponentBarcode,
    BadBarcode,
    TooLong,
    BadPrice
};
const char* catalogProblemText(CatalogProblem problem);

// The first bad line of an import, e.g. "line 3: price is not a number from 0 to 999999".
struct CatalogImportError : std::runtime_error {
    CatalogImportError(int line, CatalogProblem problem);
    int line;
    CatalogProblem problem;
};

// A catalogue file as owners and their spreadsheets save it: CSV lines of barcode, name, guige
// and price, in UTF-8 with or without a byte order mark or, when the file as a whole is not
// UTF-8, in GB18030 (what "CSV" means to a spreadsheet on a Chinese Windows); LF or CR LF line
// ends; a first row of column names in Chinese or English that may order the columns its own
// way. The entries come one line at a time, as they are read.
class CatalogFile {
public:
    // Reads the input through once to tell its encoding, then starts again from its
    // beginning, so it must be seekable. Throws std::runtime_error when reading fails.
    explicit CatalogFile(std::istream& input);

    // The next entry as written, its values unchecked; nothing after the last. Throws
    // CatalogImportError for a line that holds no entry, std::runtime_error when reading
    // fails, so that a file cut short is never taken for a whole one.
    std::optional<Store::CatalogEntry> next();
    // The number of the line that next() read last.
    int line() const { return line_; }

private:
    bool readLine(std::string& line);
    std::string decoded(std::string&& line);
    bool takeHeader(const std::vector<std::string>& fields);

    std::istream& input_;
    std::optional<Gb18030Decoder> gb18030_; // set when the file is not UTF-8
    // Where the file keeps barcode, name, guige and price.
    std::array<size_t, 4> columns_{0, 1, 2, 3};
    int line_ = 0;
    bool started_ = false; // past the first line that holds anything
};
