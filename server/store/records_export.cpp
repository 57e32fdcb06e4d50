#include "records_export.h"

#include "csv.h"
#include "local_time.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isPlainNumber(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    bool digits = false, point = false;
    for (const char c : text) {
        if (c == '.' && !point)
            point = true;
        else if (digit(c))
            digits = true;
        else
            return false;
    }
    return digits;
}

// A spreadsheet takes a cell that starts with = + - or @ for a formula and runs it, and these
// texts come from whoever can reach the service: a leading apostrophe makes it show such a
// text as text. Plain numbers ("-3") stay numbers.
std::string inertInSpreadsheet(const std::string& text) {
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos ||
        isPlainNumber(text))
        return text;
    return "'" + text;
}

void writeRow(std::ostream& out, std::vector<std::string>&& fields, const Store::RecordQuery& query,
              const Store::Record* record) {
    if (query.withVoid) {
        fields.push_back(record ? localTimeText(record->voidedAt) : "voided_at");
        fields.push_back(record ? record->voidReason : "void_reason");
    }
    if (record)
        for (std::string& field : fields)
            field = inertInSpreadsheet(field);
    out << csvLine(fields) << "\r\n";
}

} // namespace

void exportRecords(Store& store, const Store::RecordQuery& query, bool bom, std::ostream& out) {
    if (bom)
        out << "\xEF\xBB\xBF";
    const bool stockIn = query.kind == Store::RecordKind::StockIn;
    if (stockIn)
        writeRow(out,
                 {"record", "received_at", "barcode", "name", "goods_no", "guige", "price",
                  "price2", "amount"},
                 query, nullptr);
    else
        writeRow(out, {"record", "received_at", "barcode", "name", "amount"}, query, nullptr);
    store.eachRecord(query, [&](const Store::Record& record) {
        const Store::Goods& g = record.goods;
        const std::string number = std::to_string(record.number);
        const std::string received = localTimeText(record.receivedAt);
        if (stockIn)
            writeRow(out,
                     {number, received, g.barcode, g.name, g.goodsNo, g.guige, g.price, g.price2,
                      g.amount},
                     query, &record);
        else
            writeRow(out, {number, received, g.barcode, g.name, g.amount}, query, &record);
    });
}
