/*
 * Writes a shop's journal rows, or the catalogue, to a stream as spreadsheet rows: an optional
 * byte order mark, a header in the chosen language, then one row per item as the store hands it
 * over, so nothing is gathered in memory. The header and the rows are built from the same choices
 * (kind, withVoid), which keeps their columns in step: nine for a stock-in, five for a count, and
 * two more on both when voids are shown.
 */
#include "records_export.h"

#include "csv.h"
#include "local_time.h"

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The columns' names, English (the command line's, which scripts read) and Chinese.
Names stockInNames(HeaderNames names) {
    // Any value but English gives the Chinese names.
    if (names == HeaderNames::English)
        return {"record", "received_at", "barcode", "name",  "goods_no",
                "guige",  "price",       "price2",  "amount"};
    return {"记录号", "时间", "条码", "名称", "货号", "规格", "零售价", "会员价", "数量"};
}

Names countNames(HeaderNames names) {
    if (names == HeaderNames::English)
        return {"record", "received_at", "barcode", "name", "amount"};
    return {"记录号", "时间", "条码", "名称", "数量"};
}

Names voidNames(HeaderNames names) {
    if (names == HeaderNames::English)
        return {"voided_at", "void_reason"};
    return {"作废时间", "作废原因"};
}

} // namespace

void exportRecords(Store& store, const Store::RecordQuery& query, HeaderNames names, bool bom,
                   std::ostream& out) {
    if (bom)
        out << kUtf8Bom;
    // Decided once, so the header and every row take the same column set.
    const bool stockIn = query.kind == Store::RecordKind::StockIn;
    Names header = stockIn ? stockInNames(names) : countNames(names);
    // The void columns go last, matching where each row appends its two values.
    if (query.withVoid)
        for (std::string& name : voidNames(names))
            header.push_back(std::move(name));
    out << spreadsheetRow(std::move(header));
    // Each record is written as soon as eachRecord yields it.
    store.eachRecord(query, [&](const Store::Record& record) {
        const Store::Goods& g = record.goods;
        const std::string number = std::to_string(record.number);
        const std::string received = localTimeText(record.receivedAt);
        Names row = stockIn ? Names{number,  received, g.barcode, g.name,  g.goodsNo,
                                    g.guige, g.price,  g.price2,  g.amount}
                            : Names{number, received, g.barcode, g.name, g.amount};
        // Every row gets the two void columns, a record never voided included, so a row is never
        // shorter than the header.
        if (query.withVoid)
            row.insert(row.end(), {localTimeText(record.voidedAt), record.voidReason});
        out << spreadsheetRow(std::move(row));
    });
}

void exportCatalog(Store& store, const std::string& search, HeaderNames names, bool bom,
                   std::ostream& out) {
    if (bom)
        out << kUtf8Bom;
    // Four columns, in the order each entry's fields are written below.
    out << spreadsheetRow(names == HeaderNames::English ? Names{"barcode", "name", "guige", "price"}
                                                        : Names{"条码", "名称", "规格", "零售价"});
    store.eachCatalogEntry(search, [&](const Store::CatalogEntry& entry) {
        out << spreadsheetRow({entry.barcode, entry.name, entry.guige, entry.price});
    });
}
