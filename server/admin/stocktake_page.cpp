// The stocktake view: per barcode, the latest count against what the count before it and
// the stock-ins since then say should be there.
#include "admin_site.h"
#include "csv.h"
#include "local_time.h"
#include "pager.h"
#include "stocktake_report.h"

#include <algorithm>
#include <sstream>

namespace {

// Sorting by difference is the default; only ?sort=barcode switches to barcode order.
bool sortedByDifference(const FormFields& query) {
    const auto sort = query.find("sort");
    return sort == query.end() || sort->second != "barcode";
}

PageData lineData(const StocktakeRow& row) {
    PageData data;
    data.set("barcode", row.barcode);
    data.set("name", row.name);
    data.set("previous", row.previous);
    data.set("stockIns", row.stockIns);
    data.set("latest", row.latest);
    data.set("difference", row.difference);
    // short marks a line where fewer were counted than there should be.
    data.set("short", row.missing);
    data.set("countedAt", row.countedAt);
    return data;
}

} // namespace

WebReply AdminSite::stocktakePage(const Visit& visit) {
    const bool byDiff = sortedByDifference(visit.query);
    // The whole report is built on each view and then cut to the asked page below.
    const std::vector<StocktakeRow> rows =
        stocktakeReport(*store_, visit.session.shopId,
                        byDiff ? StocktakeOrder::WorstFirst : StocktakeOrder::ByBarcode);

    const Pager pager(visit.query, static_cast<long long>(rows.size()), kPageRows);
    PageData shown = PageData::type::list;
    // The offset stays within rows because Pager clamps the page to the pages that exist; with no
    // rows, page 1 gives offset 0 and an empty range.
    const auto first = rows.begin() + pager.offset(kPageRows);
    // The last page takes only what remains: with 10 per page, page 3 of 23 rows shows 3.
    const auto last = first + std::min<long long>(kPageRows, rows.end() - first);
    for (auto row = first; row != last; ++row)
        shown.push_back(lineData(*row));

    PageData data = layoutData(visit, "盘点差异");
    data.set("onStocktake", true);
    data.set("byDiff", byDiff);
    data.set("sortKey", std::string(byDiff ? "diff" : "barcode"));
    // hasLines looks at all rows, not only the page shown.
    data.set("hasLines", !rows.empty());
    data.set("lines", shown);
    data.set("paging", pager.data([&](long long page) {
        return std::string("/admin/stocktake?sort=") + (byDiff ? "diff" : "barcode") +
               "&page=" + std::to_string(page);
    }));
    return htmlReply(200, renderPage("stocktake.html", data));
}

// All the lines, in the order the page shows them and with its texts.
WebReply AdminSite::stocktakeCsv(const Visit& visit) {
    // The download follows the same ?sort= as the page but holds every line, not one page.
    const bool byDiff = sortedByDifference(visit.query);
    std::ostringstream csv;
    // The byte order mark goes first, ahead of the Chinese headers, so spreadsheets read the file
    // as UTF-8.
    csv << kUtf8Bom
        << spreadsheetRow({"条码", "名称", "上次盘点", "期间入库", "本次盘点", "差异", "盘点时间"});
    for (const StocktakeRow& row :
         stocktakeReport(*store_, visit.session.shopId,
                         byDiff ? StocktakeOrder::WorstFirst : StocktakeOrder::ByBarcode))
        csv << spreadsheetRow({row.barcode, row.name, row.previous, row.stockIns, row.latest,
                               row.difference, row.countedAt});
    return csvDownload(csv.str(), "stocktake-differences-" + localDateToday() + ".csv");
}
