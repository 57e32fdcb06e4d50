#include "records_export.h"

#include "csv.h"
#include "local_time.h"

#include <string>
#include <vector>

namespace {

void writeRow(std::ostream& out, std::vector<std::string>&& fields, const Store::RecordQuery& query,
              const Store::Record* record) {
    if (query.withVoid) {
        fields.push_back(record ? localTimeText(record->voidedAt) : "voided_at");
        fields.push_back(record ? record->voidReason : "void_reason");
    }
    out << spreadsheetRow(std::move(fields));
}

} // namespace

void exportRecords(Store& store, const Store::RecordQuery& query, bool bom, std::ostream& out) {
    if (bom)
        out << kUtf8Bom;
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
