/*
 * Reads and writes single CSV lines and builds spreadsheet rows. parseCsvLine splits one line and
 * refuses stray quotes; csvLine quotes only the fields that need it. spreadsheetRow passes each
 * cell through inertInSpreadsheet before csvLine and ends the row with CR LF.
 */
#include "csv.h"

#include "field_rules.h"

#include <string_view>

namespace {

// "+2.50" is a number to a spreadsheet too.
bool isPlainNumber(std::string_view text) {
    // The plus is dropped before the decimal test, so "+2.50" counts as a number and gets no
    // apostrophe.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    return isDecimal(text);
}

} // namespace

std::optional<std::vector<std::string>> parseCsvLine(const std::string& line) {
    // Starts with one empty field, so an empty line gives one empty field and "a," gives two.
    std::vector<std::string> fields(1);
    bool quoted = false;
    bool fieldStart = true;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote: "a""b" reads as a"b.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
                // After a closing quote only a comma or the end of the line may follow; "a"b is
                // refused.
                if (i + 1 < line.size() && line[i + 1] != ',')
                    return std::nullopt;
            } else {
                fields.back() += c;
            }
        } else if (c == ',') {
            fields.emplace_back();
            fieldStart = true;
            continue;
        } else if (c == '"' && fieldStart) {
            quoted = true;
        } else if (c == '"') {
            return std::nullopt;
        } else {
            fields.back() += c;
        }
        fieldStart = false;
    }
    // Lines are parsed one at a time, so a quote still open at the end means a field that runs
    // past the line, and the line is refused.
    if (quoted)
        return std::nullopt;
    return fields;
}

std::string csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        if (i > 0)
            line += ',';
        // Fields holding a comma, quote, CR or LF are quoted with inner quotes doubled; all others
        // are written as they are.
        if (field.find_first_of(",\"\r\n") == std::string::npos) {
            line += field;
            continue;
        }
        line += '"';
        for (const char c : field)
            line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
    }
    return line;
}

// The texts come from whoever can reach the service, and the owner opens the files in a
// spreadsheet, which must show them, not run them.
std::string inertInSpreadsheet(const std::string& text) {
    // For example, "-3" passes isPlainNumber and stays as it is; "-x" and "=1+1" get an
    // apostrophe; an empty text, or one starting with a letter, is returned unchanged.
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos ||
        isPlainNumber(text))
        return text;
    return "'" + text;
}

std::string spreadsheetRow(std::vector<std::string> fields) {
    for (std::string& field : fields)
        field = inertInSpreadsheet(field);
    return csvLine(fields) + "\r\n";
}
