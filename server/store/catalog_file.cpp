/*
 * Turns a catalogue file into entries one line at a time. The constructor reads the stream once to
 * choose UTF-8 or GB18030, then rewinds it. For each line, next() calls readLine, which counts
 * lines and strips a CR, and decoded, which converts the line to UTF-8; it then splits the line
 * with parseCsvLine. The first non-empty line may be a header, in which case takeHeader records in
 * columns_ where each value sits. Every error carries line_, so a CatalogImportError names the
 * physical line that failed.
 */
#include "catalog_file.h"

#include "csv.h"

#include <string_view>

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The names a header row may give each column, in the order of CatalogFile::columns_.
const std::array<std::vector<std::string_view>, 4> kColumnNames = {{
    {"条码", "商品条码", "barcode"},
    {"名称", "商品名称", "name"},
    {"规格", "guige"},
    {"零售价", "价格", "price"},
}};

// The column a header cell names, whatever the spaces around it and the case of its letters.
std::optional<size_t> columnNamed(std::string_view cell) {
    // Only spaces are trimmed, not tabs. For an all-space cell, find_first_not_of gives npos, so
    // min removes the whole size; find_last_not_of then gives npos, npos + 1 wraps to 0, and
    // remove_suffix(0) leaves the empty cell.
    cell.remove_prefix(std::min(cell.find_first_not_of(' '), cell.size()));
    cell.remove_suffix(cell.size() - (cell.find_last_not_of(' ') + 1));
    std::string name(cell);
    // Lower-cases ASCII letters only, so "Barcode" matches while the Chinese names compare byte
    // for byte.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // The lists share no name, so a name matches at most one column.
    for (size_t column = 0; column < kColumnNames.size(); ++column)
        for (const std::string_view known : kColumnNames[column])
            if (name == known)
                return column;
    return std::nullopt;
}

} // namespace

// BadPrice breaks out to the final return, so every value, even one outside the enum, gets a text.
const char* catalogProblemText(CatalogProblem problem) {
    switch (problem) {
    case CatalogProblem::NotText:
        return "neither UTF-8 nor GB18030 text";
    case CatalogProblem::BadHeader:
        return "a header row names barcode, name, guige and price, each once";
    case CatalogProblem::NotFourFields:
        return "expected barcode,name,guige,price";
    case CatalogProblem::ExponentBarcode:
        return "the barcode is a number in exponent form: the spreadsheet took the barcode for "
               "a number; format that column as text and save again";
    case CatalogProblem::BadBarcode:
        return "barcode missing or too long";
    case CatalogProblem::TooLong:
        return "name or guige too long";
    case CatalogProblem::BadPrice:
        break;
    }
    return "price is not a number from 0 to 999999";
}

CatalogImportError::CatalogImportError(int line, CatalogProblem problem)
    : std::runtime_error("line " + std::to_string(line) + ": " + catalogProblemText(problem)),
      line(line), problem(problem) {}

CatalogFile::CatalogFile(std::istream& input) : input_(input) {
    // One line that is not UTF-8 makes the whole file GB18030: reading only that line so would
    // mix two encodings in one catalogue.
    bool utf8 = true;
    std::string line;
    // The loop stops at the first line that is not UTF-8, at a leading kBom, or at the end of
    // input.
    for (bool first = true; utf8 && std::getline(input_, line); first = false) {
        // A byte order mark says UTF-8: a line that is not is refused, never read as GB18030.
        if (first && line.starts_with(kBom))
            break;
        utf8 = isUtf8Text(line);
    }
    // End of input sets eofbit and failbit but not badbit, so only a real read failure throws
    // here.
    if (input_.bad())
        throw std::runtime_error("read error");
    if (!utf8)
        gb18030_.emplace();
    // The getline that hit the end set failbit, and seekg does nothing on a failed stream, so the
    // state is cleared first.
    input_.clear();
    if (!input_.seekg(0))
        throw std::runtime_error("cannot read the file a second time");
}

bool CatalogFile::readLine(std::string& line) {
    // A last line without a newline is still returned; getline fails only when it extracts
    // nothing, and bad() then tells a read failure from the end of input.
    if (!std::getline(input_, line)) {
        if (input_.bad())
            throw std::runtime_error("read error after line " + std::to_string(line_));
        return false;
    }
    // Empty lines are counted too, so line numbers match what an editor or spreadsheet shows.
    ++line_;
    // getline has already removed the LF; this drops the CR of a CR LF ending.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

std::string CatalogFile::decoded(std::string&& line) {
    if (gb18030_) {
        auto text = gb18030_->decode(line);
        if (!text)
            throw CatalogImportError(line_, CatalogProblem::NotText);
        return std::move(*text);
    }
    if (line_ == 1 && line.starts_with(kBom))
        line.erase(0, kBom.size());
    if (!isUtf8Text(line))
        throw CatalogImportError(line_, CatalogProblem::NotText);
    return std::move(line);
}

bool CatalogFile::takeHeader(const std::vector<std::string>& fields) {
    std::array<std::optional<size_t>, 4> found;
    bool named = false;
    // found[column] keeps the index of the field that named the column; a repeated name keeps its
    // last field and leaves another column unfound, so the checks below throw BadHeader.
    for (size_t field = 0; field < fields.size(); ++field) {
        if (const auto column = columnNamed(fields[field])) {
            named = true;
            found[*column] = field;
        }
    }
    // A first row that names no column is data: returning false lets next() read it as an entry.
    if (!named)
        return false;
    // Four cells that name four different columns name each one once.
    if (fields.size() != found.size())
        throw CatalogImportError(line_, CatalogProblem::BadHeader);
    for (size_t column = 0; column < found.size(); ++column) {
        if (!found[column])
            throw CatalogImportError(line_, CatalogProblem::BadHeader);
        columns_[column] = *found[column];
    }
    return true;
}

std::optional<Store::CatalogEntry> CatalogFile::next() {
    std::string line;
    while (readLine(line)) {
        line = decoded(std::move(line));
        // Empty lines are skipped before started_ is set, so the header may follow blank lines.
        if (line.empty())
            continue;
        const auto fields = parseCsvLine(line);
        const bool first = !started_;
        started_ = true;
        // Only the first non-empty line may be a header; a line that does not parse falls through
        // to the NotFourFields throw.
        if (first && fields && takeHeader(*fields))
            continue;
        if (!fields || fields->size() != columns_.size())
            throw CatalogImportError(line_, CatalogProblem::NotFourFields);
        // columns_ maps entry position to file field. For the header "price,barcode,name,guige",
        // columns_ is {1,2,3,0}, so cell(0), the barcode, reads field 1.
        const auto cell = [&](size_t column) { return (*fields)[columns_[column]]; };
        return Store::CatalogEntry{cell(0), cell(1), cell(2), cell(3)};
    }
    return std::nullopt;
}
