#include "records_export.h"

#include "csv.h"

void exportRecords(Store& store, const std::string& shopId, const std::string& what,
                   std::ostream& out) {
    if (what == "goods") {
        out << csvLine({"barcode", "name", "goods_no", "price", "price2", "amount", "guige"})
            << "\n";
        for (const auto& g : store.goodsOf(shopId))
            out << csvLine({g.barcode, g.name, g.goodsNo, g.price, g.price2, g.amount, g.guige})
                << "\n";
        return;
    }
    out << csvLine({"barcode", "amount", "received_at"}) << "\n";
    for (const auto& c : store.countsOf(shopId))
        out << csvLine({c.barcode, c.amount, c.receivedAt}) << "\n";
}
