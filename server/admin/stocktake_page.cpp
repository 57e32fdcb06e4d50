// The stocktake view: per barcode, the latest count against what the count before it and
// the stock-ins since then say should be there.
#include "admin_site.h"
#include "pager.h"
#include "stocktake_report.h"

#include <algorithm>

namespace {

PageData lineData(const StocktakeRow& row) {
    PageData data;
    data.set("barcode", row.barcode);
    data.set("name", row.name);
    data.set("previous", row.previous);
    data.set("stockIns", row.stockIns);
    data.set("latest", row.latest);
    data.set("difference", row.difference);
    data.set("short", row.missing);
    data.set("countedAt", row.countedAt);
    return data;
}

} // namespace

WebReply AdminSite::stocktakePage(const Visit& visit) {
    const auto sort = visit.query.find("sort");
    const bool byDiff = sort == visit.query.end() || sort->second != "barcode";
    const std::vector<StocktakeRow> rows =
        stocktakeReport(visit.store, visit.session.shopId,
                        byDiff ? StocktakeOrder::WorstFirst : StocktakeOrder::ByBarcode);

    const Pager pager(visit.query, static_cast<long long>(rows.size()), kPageRows);
    PageData shown = PageData::type::list;
    const auto first = rows.begin() + pager.offset(kPageRows);
    const auto last = first + std::min<long long>(kPageRows, rows.end() - first);
    for (auto row = first; row != last; ++row)
        shown.push_back(lineData(*row));

    PageData data = layoutData(visit, "盘点差异");
    data.set("onStocktake", true);
    data.set("byDiff", byDiff);
    data.set("hasLines", !rows.empty());
    data.set("lines", shown);
    data.set("paging", pager.data([&](long long page) {
        return std::string("/admin/stocktake?sort=") + (byDiff ? "diff" : "barcode") +
               "&page=" + std::to_string(page);
    }));
    return htmlReply(200, renderPage("stocktake.html", data));
}
